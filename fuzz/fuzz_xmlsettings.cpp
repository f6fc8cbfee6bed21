// Arbitrary settings files: loading either reads them or raises the reader's message; what
// was read must come out of a write unchanged, so a second write gives the same document.
#include "storage/xmlsettings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlSettingsFile settings(QString(), QStringLiteral("Configuration"));
    try {
        settings.load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception& e) {
        if (!e.message().startsWith(QStringLiteral("Invalid XML Element: "))) std::abort();
        return 0;
    }
    const QString port = QStringLiteral("fmMain\\cp_Port");
    const QString before = settings.value(port, QStringLiteral("<none>"));
    const QByteArray written = settings.toXml();

    XmlSettingsFile again(QString(), QStringLiteral("Configuration"));
    try {
        again.load(written);
    } catch (const Exception&) {
        std::abort(); // we wrote a file we cannot read
    }
    if (again.value(port, QStringLiteral("<none>")) != before) std::abort();
    if (again.toXml() != written) std::abort();
    return 0;
}
