/*
 * Converts the two custom translation tables to INI text and back. Both directions build the same
 * 256 keys with keyName() and match them to values by position, so element i of a list belongs to
 * entry i. Reading repairs bad entries one at a time in fill(), while writing composes the whole
 * text in memory before the disk is touched.
 */
#include "view/translationtablefile.h"

#include "core/exception.h"
#include "core/safewrite.h"
#include "storage/inifile.h"

namespace translationtablefile {

namespace {

const QString FromSection = QStringLiteral("From_Ansi");
const QString ToSection = QStringLiteral("To_Ansi");

// The prefix is added after toUpper(), so its x stays small: 10 gives "0x0A".
QString hexByte(int value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(2, u'0');
}

[[noreturn]] void throwCannotWrite(const QString& fileName) {
    throw Exception(QStringLiteral("In %1 kann nicht geschrieben werden").arg(fileName));
}

// Needs at least 256 strings, in key order. A number too large for a byte keeps its low 8 bits:
// 0x141 is stored as 0x41.
void fill(std::array<uint8_t, 256>& table, const QStringList& values) {
    for (int i = 0; i < 256; ++i) {
        const std::optional<int> value = parseIniInteger(values[i]);
        table[size_t(i)] = value ? uint8_t(*value & 0xFF) : uint8_t(i);
    }
}

} // namespace

QString keyName(int index) {
    return hexByte(index);
}

CustomTranslationTables read(const QString& fileName) {
    QStringList keys;
    keys.reserve(256);
    for (int i = 0; i < 256; ++i)
        keys.append(keyName(i));
    // The outer list follows the order of the sections asked for, so index 0 is From_Ansi and
    // index 1 is To_Ansi.
    const QList<QStringList> values = IniFile(fileName, SizeLimit).readValues({FromSection, ToSection}, keys);
    CustomTranslationTables tables;
    fill(tables.CustomFromAnsi, values[0]);
    fill(tables.CustomToAnsi, values[1]);
    return tables;
}

void write(const QString& fileName, const CustomTranslationTables& tables) {
    // The whole file at once, in place of the old one: the saved file holds exactly the two
    // sections, and a failed save leaves the previous file as it was.
    QStringList keys, fromValues, toValues;
    for (int i = 0; i < 256; ++i) {
        keys << keyName(i);
        fromValues << hexByte(tables.CustomFromAnsi[size_t(i)]);
        toValues << hexByte(tables.CustomToAnsi[size_t(i)]);
    }
    IniFile text = IniFile::inMemory();
    text.writeValues(FromSection, keys, fromValues);
    text.writeValues(ToSection, keys, toValues);
    try {
        files::writeFile(fileName, text.content());
    } catch (const files::FileError&) {
        throwCannotWrite(fileName);
    }
}

} // namespace translationtablefile
