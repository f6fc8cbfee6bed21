// Arbitrary file contents for the INI reader, then a write and a read-back of one key.
#include "core/exception.h"
#include "storage/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    IniFile ini(path);
    for (const QString& section : {QStringLiteral("From_Ansi"), QStringLiteral("Bookmarks")}) {
        for (const QString& key : ini.readSection(section))
            ini.readInteger(section, key, 0);
        ini.readString(section, QStringLiteral("0x41"), QString());
    }
    ini.writeString(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"), QStringLiteral("0123"));
    if (ini.readString(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"), QString()) !=
        QStringLiteral("0123"))
        std::abort();
    ini.deleteKey(QStringLiteral("Bookmarks"), QStringLiteral("/data/file.bin"));
    ini.eraseSection(QStringLiteral("To_Ansi"));
    return 0;
}
