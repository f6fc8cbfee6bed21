// Arbitrary file contents for the INI reader, then a write and a read-back of one key. The
// text stays in memory: a file round trip per input would cost more than the parse.
#include "core/exception.h"
#include "storage/inifile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini = IniFile::inMemory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Every call parses the whole text, as it reads the whole file: one integer per section
    // reaches the integer reader; all 512 of a translation table would make runs quadratic.
    QStringList before;
    for (const QString& section : {QStringLiteral("From_Ansi"), QStringLiteral("Bookmarks")}) {
        const QStringList keys = ini.readSection(section);
        if (!keys.isEmpty()) ini.readInteger(section, keys.first(), 0);
        if (section == QLatin1String("From_Ansi")) before = keys;
    }
    ini.readString(QStringLiteral("From_Ansi"), QStringLiteral("0x41"), QString());
    ini.writeString(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"), QStringLiteral("0123"));
    if (ini.readString(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"), QString()) !=
        QStringLiteral("0123"))
        std::abort();
    // A write to one section leaves the keys of another as they were.
    if (ini.readSection(QStringLiteral("From_Ansi")) != before) std::abort();
    ini.deleteKey(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"));
    ini.eraseSection(QStringLiteral("To_Ansi"));
    if (ini.sectionExists(QStringLiteral("To_Ansi"))) std::abort();
    return 0;
}
