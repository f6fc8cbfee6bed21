// Settings file benchmarks: reading and rewriting "analyzer.xml" for the program's own file
// and for hostile ones (deep, huge), beside a plain read of the same bytes as reference.

#include "core/exception.h"
#include "storage/xmlsettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the difference on the steady clock, which wall-clock adjustments cannot move, and keeps
// fractions of a millisecond.
double millisecondsSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Flushed line by line because a later case may end in abort(), which need not flush stdio buffers
// and could lose results already measured.
void print(const QByteArray& name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name.constData(), value, unit);
    std::fflush(stdout);
}

QByteArray ownFile() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n    <fmMain>\n";
    for (int i = 0; i < 22; ++i)
        xml += "        <Element" + QByteArray::number(i) + ">value</Element" + QByteArray::number(i) + ">\n";
    return xml + "    </fmMain>\n</Configuration>\n";
}

// Start-up (reload, refused or not) and close (one write) for one file.
void settingsCase(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("analyzer.xml"));
    {
        // The inner scope closes the file before anything reads it, so buffered data has reached
        // it by then. A short write aborts, since timings for a truncated file would mean nothing.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) std::abort();
    }
    // The cases share one path, so a backup left by the case before must not be there when this
    // one starts.
    QFile::remove(path + QStringLiteral(".bak"));

    auto start = Clock::now();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().size() != content.size()) std::abort();
    }
    const double readBytes = millisecondsSince(start);

    XmlSettingsFile settings(path, QStringLiteral("Configuration"));
    start = Clock::now();
    // A refusal still counts as a result: the time up to the exception is reported as the reload
    // time, and the write below runs on the same object either way.
    try {
        settings.reload();
    } catch (const Exception&) {
    }
    const double reload = millisecondsSince(start);
    start = Clock::now();
    settings.setValue(QStringLiteral("fmMain\\FormVersion"), QStringLiteral("0"));
    const double write = millisecondsSince(start);

    const QByteArray prefix = QByteArray("settings_") + name;
    print(prefix + "_reload", reload, "ms");
    print(prefix + "_reference_plain_read", readBytes, "ms");
    print(prefix + "_write", write, "ms");
    // The size is asked of a new QFile, so it comes from the file on disk after the write, not
    // from the settings object.
    print(prefix + "_written_size", double(QFile(path).size()), "bytes");
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    settingsCase(dir, "own_file", ownFile());
    // Here the root is "a" instead of Configuration. The file takes 300000 + 1 + 400000 = 700001
    // bytes, so depth is what it tests rather than size.
    settingsCase(dir, "nested_100000",
                 QByteArray("<a>").repeated(100000) + "x" + QByteArray("</a>").repeated(100000));
    // One "<b>x</b>" is 8 bytes, so the division gives 6553600 siblings, exactly 50 MiB before the
    // root tags are added.
    settingsCase(dir, "siblings_50MB",
                 "<Configuration>" + QByteArray("<b>x</b>").repeated(50 * 1024 * 1024 / 8) +
                     "</Configuration>");
    // The largest file taken: just under the element bound, filled up to the size bound.
    const int elements = XmlSettingsFile::MaxElements - 2;
    // The two elements held back above leave room for Configuration and fmMain. The tags of one
    // "b" add 7 bytes to its text, so taking off 16 leaves 9 spare bytes per element, which pay
    // for the enclosing tags and keep the total under MaxFileSize.
    const QByteArray text(int(XmlSettingsFile::MaxFileSize / elements) - 16, 'v');
    settingsCase(dir, "largest_accepted",
                 "<Configuration><fmMain>" + ("<b>" + text + "</b>").repeated(elements) +
                     "</fmMain></Configuration>");
    return 0;
}
