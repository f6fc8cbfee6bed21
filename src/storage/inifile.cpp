#include "storage/inifile.h"

#include "core/cp1252.h"
#include "core/exception.h"
#include "core/hexdigits.h"
#include "core/regularfile.h"
#include "core/safewrite.h"

#include <QHash>
#include <cstring>

#include <limits>
#include <optional>

namespace {

QString fromAnsi(const QByteArray& bytes) {
    // Through raw pointers: an index operator per character checks for sharing each time.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    const char* in = bytes.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(cp1252::toUnicode(static_cast<uint8_t>(in[i])));
    return text;
}

char toAnsi(QChar c) {
    const int byte = cp1252::fromUnicode(c.unicode());
    return byte < 0 ? '?' : static_cast<char>(byte);
}

QByteArray toAnsi(const QString& text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = toAnsi(in[i]);
    return bytes;
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file as lines, with where sections and keys are. Lines keep their text so that a
// write leaves comments and unknown lines as they were.
struct IniText {
    QStringList lines;

    static IniText parse(const QByteArray& bytes) {
        IniText ini;
        QString text = fromAnsi(bytes);
        if (text.isEmpty()) return ini;
        ini.lines = text.split(u'\n');
        if (ini.lines.last().isEmpty()) // trailing line break
            ini.lines.removeLast();
        for (QString& line : ini.lines)
            if (line.endsWith(u'\r')) line.chop(1);
        return ini;
    }

    static std::optional<QString> sectionName(const QString& line) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(u'[')) return std::nullopt;
        qsizetype end = trimmed.indexOf(u']');
        if (end < 0) end = trimmed.size();
        return trimmed.mid(1, end - 1).trimmed();
    }

    static bool isComment(const QString& line) {
        const QString trimmed = line.trimmed();
        return trimmed.startsWith(u';');
    }

    // Key and value of a "key=value" line.
    static std::optional<std::pair<QString, QString>> keyValue(const QString& line) {
        if (isComment(line)) return std::nullopt;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return std::nullopt;
        return std::pair{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
    }

    // Lines [first, end) of the first section of that name; first is the header line.
    struct Range {
        qsizetype first = -1;
        qsizetype end = -1;
        bool found() const { return first >= 0; }
    };

    Range section(const QString& name, qsizetype from = 0) const {
        Range range;
        for (qsizetype i = from; i < lines.size(); ++i) {
            const auto header = sectionName(lines[i]);
            if (!header) continue;
            if (range.found()) {
                range.end = i;
                return range;
            }
            if (sameName(*header, name)) range.first = i;
        }
        if (range.found()) range.end = lines.size();
        return range;
    }

    // The value when `line` holds `key`. The key is matched as a whole prefix up to "=", so a
    // key that itself contains "=" (a file name may) is found again.
    static std::optional<QString> valueFor(const QString& line, const QString& key,
                                           Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) {
        if (isComment(line)) return std::nullopt;
        QStringView rest = QStringView(line).trimmed();
        if (!rest.startsWith(key, keyCase)) return std::nullopt;
        rest = rest.mid(key.size()).trimmed();
        if (!rest.startsWith(u'=')) return std::nullopt;
        return rest.mid(1).trimmed().toString();
    }

    qsizetype keyLine(const Range& range, const QString& key,
                      Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) const {
        if (!range.found()) return -1;
        for (qsizetype i = range.first + 1; i < range.end; ++i)
            if (valueFor(lines[i], key, keyCase)) return i;
        return -1;
    }

    QByteArray bytes() const {
        QByteArray out;
        for (const QString& line : lines) {
            out += toAnsi(line);
            out += "\r\n";
        }
        return out;
    }
};

// Texts written into a line must not end it or make it read differently.
QString lineSafe(const QString& text) {
    QString safe = text.trimmed();
    safe.replace(u'\r', u' ');
    safe.replace(u'\n', u' ');
    return safe;
}

[[noreturn]] void throwCannotWrite(const QString& fileName) {
    throw Exception(QStringLiteral("In %1 kann nicht geschrieben werden").arg(fileName));
}

[[noreturn]] void throwCannotRead(const QString& fileName) {
    throw Exception(QStringLiteral("%1 kann nicht gelesen werden").arg(fileName));
}

// A file that could not be read is not written over: what it holds would be lost.
template <typename Read> IniText parseForWriting(const Read& read, const QString& fileName) {
    try {
        return IniText::parse(read());
    } catch (const Exception&) {
        throwCannotWrite(fileName);
    }
}

std::optional<uint32_t> parseDecimal(QStringView digits, uint64_t limit) {
    if (digits.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < '0' || u > '9') return std::nullopt;
        value = value * 10 + (u - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// Blanks, sign, then "$"/"x"/"X"/"0x"/"0X" and hex digits using all 32 bits, or decimal
// digits in the signed 32-bit range; nothing may follow.
std::optional<int> parseInteger(const QString& text) {
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front() == u' ')
        rest = rest.mid(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        rest = rest.mid(1);
    } else if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        rest = rest.mid(2);
    } else {
        const uint64_t limit = negative ? uint64_t(std::numeric_limits<int32_t>::max()) + 1
                                        : uint64_t(std::numeric_limits<int32_t>::max());
        const auto value = parseDecimal(rest, limit);
        if (!value) return std::nullopt;
        return static_cast<int32_t>(negative ? 0u - *value : *value);
    }
    const auto value = hexdigits::parse(rest, std::numeric_limits<uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<int32_t>(negative ? 0u - *value : *value);
}

} // namespace

IniFile::IniFile(QString fileName, qint64 sizeLimit)
    : m_fileName(std::move(fileName))
    , m_sizeLimit(sizeLimit) {}

IniFile IniFile::inMemory(QByteArray content) {
    IniFile ini{QString()};
    ini.m_memory = std::make_shared<QByteArray>(std::move(content));
    return ini;
}

QByteArray IniFile::readBytes() const {
    if (m_memory) return *m_memory;
    try {
        return files::readRegularFile(m_fileName, m_sizeLimit).value_or(QByteArray());
    } catch (const files::FileError&) {
        throwCannotRead(m_fileName);
    }
}

bool IniFile::writeBytes(const QByteArray& bytes) {
    if (m_memory) {
        *m_memory = bytes;
        return true;
    }
    try {
        files::writeFile(m_fileName, bytes);
        return true;
    } catch (const files::FileError&) {
        return false;
    }
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue,
                            Qt::CaseSensitivity keyCase) const {
    const IniText ini = IniText::parse(readBytes());
    const qsizetype line = ini.keyLine(ini.section(section.trimmed()), key.trimmed(), keyCase);
    if (line < 0) return defaultValue;
    return *IniText::valueFor(ini.lines[line], key.trimmed(), keyCase);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

namespace {
// Puts key=value into the section in memory, as one write of writeString would.
void placeValue(IniText& ini, const QString& section, const QString& key, const QString& value,
                Qt::CaseSensitivity keyCase = Qt::CaseInsensitive) {
    const QString sectionName = lineSafe(section);
    const QString keyName = lineSafe(key);
    const QString newLine = keyName + u'=' + lineSafe(value);

    const IniText::Range range = ini.section(sectionName);
    if (!range.found()) {
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty()) ini.lines.append(QString());
        ini.lines.append(u'[' + sectionName + u']');
        ini.lines.append(newLine);
    } else if (const qsizetype line = ini.keyLine(range, keyName, keyCase); line >= 0) {
        ini.lines[line] = newLine;
    } else {
        // After the section's last non-blank line, so a blank separator stays in front of the next.
        qsizetype at = range.end;
        while (at > range.first + 1 && ini.lines[at - 1].trimmed().isEmpty())
            --at;
        ini.lines.insert(at, newLine);
    }
}
} // namespace

void IniFile::writeString(const QString& section, const QString& key, const QString& value,
                          Qt::CaseSensitivity keyCase) {
    IniText ini = parseForWriting([this] { return readBytes(); }, m_fileName);
    placeValue(ini, section, key, value, keyCase);
    if (!writeBytes(ini.bytes())) throwCannotWrite(m_fileName);
}

void IniFile::writeValues(const QString& section, const QStringList& keys, const QStringList& values) {
    IniText ini = parseForWriting([this] { return readBytes(); }, m_fileName);
    for (qsizetype k = 0; k < keys.size() && k < values.size(); ++k)
        placeValue(ini, section, keys[k], values[k]);
    if (!writeBytes(ini.bytes())) throwCannotWrite(m_fileName);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key, Qt::CaseSensitivity keyCase) {
    IniText ini;
    try {
        ini = IniText::parse(readBytes());
    } catch (const Exception&) {
        return; // failures ignored
    }
    const IniText::Range range = ini.section(section.trimmed());
    const qsizetype line = ini.keyLine(range, key.trimmed(), keyCase);
    if (line < 0) return;
    ini.lines.removeAt(line);
    writeBytes(ini.bytes());
}

void IniFile::eraseSection(const QString& section) {
    IniText ini = parseForWriting([this] { return readBytes(); }, m_fileName);
    const QString name = section.trimmed();
    bool erased = false;
    // Every copy goes: erasing only the first would bring a later duplicate to light.
    for (IniText::Range range = ini.section(name); range.found(); range = ini.section(name, range.first)) {
        ini.lines.remove(range.first, range.end - range.first);
        erased = true;
    }
    if (erased && !writeBytes(ini.bytes())) throwCannotWrite(m_fileName);
}

QStringList IniFile::readSection(const QString& section) const {
    const IniText ini = IniText::parse(readBytes());
    const IniText::Range range = ini.section(section.trimmed());
    QStringList keys;
    if (!range.found()) return keys;
    for (qsizetype i = range.first + 1; i < range.end; ++i) {
        const auto kv = IniText::keyValue(ini.lines[i]);
        if (kv && !kv->first.isEmpty() && !keys.contains(kv->first, Qt::CaseInsensitive))
            keys.append(kv->first);
    }
    return keys;
}

bool IniFile::sectionExists(const QString& section) const {
    const IniText ini = IniText::parse(readBytes());
    return ini.section(section.trimmed()).found();
}

namespace {
// Calls `consume` with each line of `text` (without its line feed); a last line without one
// counts too.
template <typename Consume> void forEachLine(const QByteArray& text, const Consume& consume) {
    const char* at = text.constData();
    const char* end = at + text.size();
    while (at < end) {
        const char* feed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        const char* lineEnd = feed ? feed : end;
        consume(at, qsizetype(lineEnd - at));
        at = feed ? feed + 1 : end;
    }
}

// An empty value is still a value: the first occurrence of a key wins.
QString notNull(QString text) {
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

std::optional<int> parseIniInteger(const QString& text) {
    return parseInteger(text);
}

QList<QStringList> IniFile::readValues(const QStringList& sections, const QStringList& keys) const {
    QList<QStringList> result(sections.size(), QStringList(keys.size(), QString()));
    std::optional<files::ReadableFile> file;
    if (!m_memory) {
        try {
            file.emplace(m_fileName);
        } catch (const files::FileError& error) {
            if (error.step() == files::FileError::Step::Open && error.code() == ENOENT) return result;
            throwCannotRead(m_fileName);
        }
        if (file->reportedSize() > m_sizeLimit) throwCannotRead(m_fileName);
    }

    QHash<QString, qsizetype> keyIndex; // folded key name -> index into keys
    QList<qsizetype> keysWithEquals;    // matched the slow way, like valueFor
    for (qsizetype k = keys.size() - 1; k >= 0; --k) {
        const QString name = keys[k].trimmed();
        if (name.contains(u'='))
            keysWithEquals.append(k);
        else
            keyIndex.insert(name.toCaseFolded(), k);
    }
    QList<bool> sectionSeen(sections.size(), false);
    qsizetype current = -1; // index into sections of the section being read, -1 none

    const auto consume = [&](const char* begin, qsizetype length) {
        if (length > 0 && begin[length - 1] == '\r') --length;
        const QString line = fromAnsi(QByteArray::fromRawData(begin, length));
        if (const auto header = IniText::sectionName(line)) {
            current = -1;
            // Only the first section of a name counts, as in the single-key reads.
            for (qsizetype s = 0; s < sections.size(); ++s)
                if (!sectionSeen[s] && sameName(*header, sections[s].trimmed())) {
                    sectionSeen[s] = true;
                    if (current < 0) current = s;
                }
            return;
        }
        if (current < 0 || IniText::isComment(line)) return;
        QStringList& values = result[current];
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0) {
            const auto found =
                keyIndex.constFind(QStringView(line).left(eq).trimmed().toString().toCaseFolded());
            if (found != keyIndex.cend() && values[*found].isNull())
                values[*found] = notNull(line.mid(eq + 1).trimmed());
        }
        for (qsizetype k : std::as_const(keysWithEquals))
            if (values[k].isNull())
                if (auto value = IniText::valueFor(line, keys[k].trimmed())) values[k] = notNull(*value);
    };

    if (m_memory) {
        forEachLine(*m_memory, consume);
    } else {
        // Pieces of the file, each ending after its last line break; the rest of a line
        // waits for the next piece. Bounded by the reported size, or by the limit when the
        // file reports none.
        const qint64 budget = file->reportedSize() > 0 ? file->reportedSize() : m_sizeLimit + 1;
        constexpr qint64 Piece = 1 << 20;
        QByteArray buffer;
        qint64 done = 0;
        try {
            while (done < budget) {
                const qsizetype kept = buffer.size();
                const qint64 want = std::min(Piece, budget - done);
                buffer.resize(kept + want);
                const qint64 got = file->read(buffer.data() + kept, want);
                buffer.resize(kept + got);
                if (got == 0) break;
                done += got;
                if (done > m_sizeLimit) throwCannotRead(m_fileName);
                const qsizetype lastBreak = buffer.lastIndexOf('\n');
                if (lastBreak < 0) continue;
                forEachLine(QByteArray::fromRawData(buffer.constData(), lastBreak + 1), consume);
                buffer.remove(0, lastBreak + 1);
            }
        } catch (const files::FileError&) {
            throwCannotRead(m_fileName);
        }
        if (!buffer.isEmpty()) forEachLine(buffer, consume);
    }
    // Duplicate section names in the request share the first one's values.
    for (qsizetype s = 0; s < sections.size(); ++s)
        for (qsizetype t = 0; t < s; ++t)
            if (sameName(sections[s].trimmed(), sections[t].trimmed())) {
                result[s] = result[t];
                break;
            }
    return result;
}
