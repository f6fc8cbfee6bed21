#include "storage/inifile.h"

#include "core/exception.h"

#include <QFile>
#include <QSaveFile>

#include <limits>
#include <optional>

namespace {

// Windows-1252 row 80h..9Fh; the rest of the code page agrees with Latin-1. The five
// undefined bytes keep their value, as Windows does.
constexpr char16_t Cp1252Row80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromAnsi(const QByteArray& bytes) {
    // Through raw pointers: an index operator per character checks for sharing each time.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    const char* in = bytes.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(in[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? Cp1252Row80[b - 0x80] : char16_t(b));
    }
    return text;
}

char toAnsi(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (Cp1252Row80[i] == u) return static_cast<char>(0x80 + i);
    return '?';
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
    static std::optional<QString> valueFor(const QString& line, const QString& key) {
        if (isComment(line)) return std::nullopt;
        QStringView rest = QStringView(line).trimmed();
        if (!rest.startsWith(key, Qt::CaseInsensitive)) return std::nullopt;
        rest = rest.mid(key.size()).trimmed();
        if (!rest.startsWith(u'=')) return std::nullopt;
        return rest.mid(1).trimmed().toString();
    }

    qsizetype keyLine(const Range& range, const QString& key) const {
        if (!range.found()) return -1;
        for (qsizetype i = range.first + 1; i < range.end; ++i)
            if (valueFor(lines[i], key)) return i;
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

std::optional<uint32_t> parseDigits(QStringView digits, uint32_t base, uint64_t limit) {
    if (digits.isEmpty()) return std::nullopt;
    uint64_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        uint32_t digit;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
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
        const auto value = parseDigits(rest, 10, limit);
        if (!value) return std::nullopt;
        return static_cast<int32_t>(negative ? 0u - *value : *value);
    }
    const auto value = parseDigits(rest, 16, std::numeric_limits<uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<int32_t>(negative ? 0u - *value : *value);
}

} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName)) {}

IniFile IniFile::inMemory(QByteArray content) {
    IniFile ini{QString()};
    ini.m_memory = std::make_shared<QByteArray>(std::move(content));
    return ini;
}

QByteArray IniFile::readBytes() const {
    if (m_memory) return *m_memory;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool IniFile::writeBytes(const QByteArray& bytes) {
    if (m_memory) {
        *m_memory = bytes;
        return true;
    }
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const IniText ini = IniText::parse(readBytes());
    const qsizetype line = ini.keyLine(ini.section(section.trimmed()), key.trimmed());
    if (line < 0) return defaultValue;
    return *IniText::valueFor(ini.lines[line], key.trimmed());
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key, QString())).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    IniText ini = IniText::parse(readBytes());
    const QString sectionName = lineSafe(section);
    const QString keyName = lineSafe(key);
    const QString newLine = keyName + u'=' + lineSafe(value);

    const IniText::Range range = ini.section(sectionName);
    if (!range.found()) {
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty()) ini.lines.append(QString());
        ini.lines.append(u'[' + sectionName + u']');
        ini.lines.append(newLine);
    } else if (const qsizetype line = ini.keyLine(range, keyName); line >= 0) {
        ini.lines[line] = newLine;
    } else {
        // After the section's last non-blank line, so a blank separator stays in front of the next.
        qsizetype at = range.end;
        while (at > range.first + 1 && ini.lines[at - 1].trimmed().isEmpty())
            --at;
        ini.lines.insert(at, newLine);
    }
    if (!writeBytes(ini.bytes())) throwCannotWrite(m_fileName);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    IniText ini = IniText::parse(readBytes());
    const IniText::Range range = ini.section(section.trimmed());
    const qsizetype line = ini.keyLine(range, key.trimmed());
    if (line < 0) return;
    ini.lines.removeAt(line);
    writeBytes(ini.bytes());
}

void IniFile::eraseSection(const QString& section) {
    IniText ini = IniText::parse(readBytes());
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
