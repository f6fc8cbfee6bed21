// analyzer-timeline FILE [--csv]: the timeline of a saved capture as text (or CSV) on standard
// output. FILE is a capture file, a data file with its capture file beside it (FILE.capture),
// or a capture journal, whose received bursts are all it holds.

#include "capture/capturefile.h"
#include "capture/timeline.h"
#include "core/fileerror.h"
#include "core/regularfile.h"
#include "capture/journalformat.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <thread>

namespace {

constexpr int Done = 0;
constexpr int Unreadable = 1;
constexpr int BadArguments = 2;

const char Usage[] = "usage: analyzer-timeline FILE [--csv]\n"
                     "Prints the timeline of a saved capture: one row per burst received, write sent\n"
                     "or port event, in time order.\n"
                     "  FILE    a capture file, a data file with FILE.capture beside it, or a\n"
                     "          capture journal (its received bursts)\n"
                     "  --csv   CSV (RFC 4180, UTC times) instead of text in local time\n"
                     "  --help  this text\n"
                     "Exit code: 0 done, 1 the input could not be read, 2 bad arguments.\n";

void say(const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
}

bool startsLikeCapture(const QString& path) {
    try {
        files::ReadableFile file(path);
        char head[8];
        qint64 got = 0;
        while (got < 8) {
            const qint64 n = file.read(head + got, 8 - got);
            if (n == 0) break;
            got += n;
        }
        return capturefile::looksLikeOurs(head, got);
    } catch (const files::FileError&) {
        return false;
    }
}

// The file's bytes mapped for reading (the pages the system already has for it are mapped, not
// copied); none when it cannot be mapped.
class Mapped {
public:
    explicit Mapped(const files::ReadableFile& file)
        : m_size(file.reportedSize()) {
        if (m_size <= 0) return;
        void* at =
            ::mmap(nullptr, std::size_t(m_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.descriptor(), 0);
        if (at != MAP_FAILED) m_data = static_cast<const char*>(at);
    }
    ~Mapped() {
        if (m_data) ::munmap(const_cast<char*>(m_data), std::size_t(m_size));
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    const char* data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    qint64 m_size;
    const char* m_data = nullptr;
};

// The capture file at `path`; none, with the reason in `why`, when it is not one.
std::unique_ptr<capture::CaptureLog> captureOf(const QString& path, QString& why) {
    try {
        std::unique_ptr<capture::CaptureLog> log;
        files::ReadableFile file(path);
        if (const Mapped mapped(file); mapped.data()) {
            log = capturefile::parse(mapped.data(), mapped.size());
        } else {
            const QByteArray bytes = file.readAll(std::numeric_limits<qint64>::max());
            log = capturefile::parse(bytes.constData(), bytes.size());
        }
        if (!log) why = path + QStringLiteral(": not a whole capture file");
        return log;
    } catch (const files::FileError& e) {
        why =
            path + QStringLiteral(": ") + (e.code() == ENOENT ? QStringLiteral("no such file") : e.reason());
        return {};
    }
}

// The received bursts of a journal as a log of Received events.
std::unique_ptr<capture::CaptureLog> journalLog(const QString& path, const journal::Content& content) {
    auto log = std::make_unique<capture::CaptureLog>();
    std::size_t run = 0;
    qint64 leftInRun = content.runs.empty() ? 0 : content.runs.front().length;
    bool runStarted = false;
    bool full = false;
    const bool read = journal::streamBytes(path, content, [&](const char* data, qint64 size) {
        while (size > 0 && run < content.runs.size()) {
            if (leftInRun == 0) {
                if (++run == content.runs.size()) break;
                leftInRun = content.runs[run].length;
                runStarted = false;
                continue;
            }
            const journal::Run& r = content.runs[run];
            const qint64 n = std::min(size, leftInRun);
            full = full || !log->appendReceived(data, n, r.first, r.startsBurst && !runStarted);
            runStarted = true;
            data += n;
            size -= n;
            leftInRun -= n;
        }
    });
    if (!read || full) {
        say(path + QStringLiteral(": the journal's bytes could not be read"));
        return {};
    }
    return log;
}

// FILE itself when it is a whole capture file, else the capture file beside it, else FILE as
// a journal.
std::unique_ptr<capture::CaptureLog> open(const QString& path) {
    QString why;
    const QString beside = capturefile::nameFor(path);
    const bool besideExists = QFileInfo::exists(beside);
    if (startsLikeCapture(path)) {
        // A data file may begin like a capture file by chance; the one beside it then counts.
        if (auto log = captureOf(path, why); log || !besideExists) {
            if (!log) say(why);
            return log;
        }
    }
    if (besideExists) {
        auto log = captureOf(beside, why);
        if (!log) say(why);
        return log;
    }
    const journal::Content content = journal::read(path);
    if (content.ours) return journalLog(path, content);
    if (!QFileInfo::exists(path))
        say(path + QStringLiteral(": no such file"));
    else
        say(path + QStringLiteral(": neither a capture file nor a capture journal, and no ") + beside);
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QString path;
    bool csv = false, options = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (options && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            std::fputs(Usage, stdout);
            return Done;
        }
        if (options && arg == QLatin1String("--csv")) {
            csv = true;
        } else if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            say(QStringLiteral("analyzer-timeline: unknown option ") + arg);
            std::fputs(Usage, stderr);
            return BadArguments;
        } else if (path.isEmpty()) {
            path = arg;
        } else {
            say(QStringLiteral("analyzer-timeline: one FILE only"));
            std::fputs(Usage, stderr);
            return BadArguments;
        }
    }
    if (path.isEmpty()) {
        std::fputs(Usage, stderr);
        return BadArguments;
    }
    const std::unique_ptr<capture::CaptureLog> log = open(path);
    if (!log) return Unreadable;
    bool written = true;
    capture::TimelineRows rows;
    rows.update(*log);
    // The rows are formatted on a few threads (the machine may have more, and other work).
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    capture::writeTimelineInParallel(
        *log, rows, {0, rows.count()}, csv ? capture::TimelineFormat::Csv : capture::TimelineFormat::Text,
        [&](const char* data, qint64 size) {
            written = written && std::fwrite(data, 1, std::size_t(size), stdout) == std::size_t(size);
        },
        threads, [&](qint64, qint64) { return written; }); // stops once the output fails
    if (std::fflush(stdout) != 0 || !written) {
        say(QStringLiteral("analyzer-timeline: the output could not be written"));
        return Unreadable;
    }
    return Done;
}
