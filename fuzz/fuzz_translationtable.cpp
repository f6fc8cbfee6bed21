// Arbitrary translation table files: reading an existing file never fails, never crashes
// and reads the same twice.
#include "view/translationtablefile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.tbl"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const CustomTranslationTables tables = translationtablefile::read(path);
    if (!(translationtablefile::read(path) == tables)) std::abort();
    return 0;
}
