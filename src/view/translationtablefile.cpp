#include "view/translationtablefile.h"

#include "storage/inifile.h"

#include <QFile>

namespace translationtablefile {

namespace {

const QString FromSection = QStringLiteral("From_Ansi");
const QString ToSection = QStringLiteral("To_Ansi");

QString hexByte(int value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(2, u'0');
}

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
    const QList<QStringList> values = IniFile(fileName).readValues({FromSection, ToSection}, keys);
    CustomTranslationTables tables;
    fill(tables.CustomFromAnsi, values[0]);
    fill(tables.CustomToAnsi, values[1]);
    return tables;
}

void write(const QString& fileName, const CustomTranslationTables& tables) {
    // A fresh file holds exactly the two sections; a failure to delete shows in the writes.
    if (QFile::exists(fileName)) QFile::remove(fileName);
    IniFile ini(fileName);
    ini.eraseSection(FromSection);
    ini.eraseSection(ToSection);
    // One write per section rather than one per key: 512 rewrites of the file would leave a
    // half-written table behind on a failure and cost a second on a slow disk.
    QStringList keys, fromValues, toValues;
    for (int i = 0; i < 256; ++i) {
        keys << keyName(i);
        fromValues << hexByte(tables.CustomFromAnsi[size_t(i)]);
        toValues << hexByte(tables.CustomToAnsi[size_t(i)]);
    }
    ini.writeValues(FromSection, keys, fromValues);
    ini.writeValues(ToSection, keys, toValues);
}

} // namespace translationtablefile
