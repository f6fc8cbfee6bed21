// Arbitrary settings files: reload either reads them or raises the reader's message; what
// was read must survive a write and a second read.
#include "storage/xmlsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("analyzer.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    XmlSettingsFile settings(path, QStringLiteral("Configuration"));
    try {
        settings.reload();
    } catch (const Exception& e) {
        if (!e.message().startsWith(QStringLiteral("Invalid XML Element: "))) std::abort();
        return 0;
    }
    const QString before = settings.value(QStringLiteral("fmMain\\cp_Port"), QStringLiteral("<none>"));
    if (!settings.setValue(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("0"))) return 0;
    settings.reload();
    if (settings.value(QStringLiteral("fmMain\\cp_Port"), QStringLiteral("<none>")) != before.trimmed() &&
        settings.value(QStringLiteral("fmMain\\cp_Port"), QStringLiteral("<none>")) != before)
        std::abort();
    return 0;
}
