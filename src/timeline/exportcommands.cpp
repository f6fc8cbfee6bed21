#include "timeline/exportcommands.h"

#include "capture/timeline.h"
#include "core/fileerror.h"
#include "core/safewrite.h"
#include "core/userinterface.h"

#include <algorithm>
#include <new>
#include <thread>

namespace {

// Thrown from the producer when the user stops the export: the file layer then leaves the
// old file as it was.
struct Cancelled {};

// The file layer's failure as Save words it: the name the user chose, the system's reason.
QString failureText(const files::FileError& error, const QString& fileName) {
    using Step = files::FileError::Step;
    const bool create = error.step() == Step::Open || error.step() == Step::Create;
    return (create ? QStringLiteral("Cannot create file %1. (%2)")
                   : QStringLiteral("Cannot write file %1. (%2)"))
        .arg(fileName, error.reason());
}

} // namespace

namespace timeline {

const QString TimelineExportCommands::Filter = QStringLiteral("Text (*.txt)|*.txt|CSV (*.csv)|*.csv");

TimelineExportCommands::TimelineExportCommands(RecordSource record, ShellContext context)
    : m_record(std::move(record))
    , m_context(std::move(context)) {}

QList<Command> TimelineExportCommands::commands() {
    return {
        {"acFileExportTimeline", "File", QStringLiteral("Export Timeline..."),
         QStringLiteral("Export the line's timeline as text or CSV"), QString(), CommandImage::None,
         [this] { acFileExportTimelineExecute(); }, [this] { return CommandState{canExport()}; }},
    };
}

bool TimelineExportCommands::canExport() const {
    // Every event makes a row or adds to one.
    const capture::CaptureSource* record = m_record ? m_record() : nullptr;
    return record && record->count() > 0;
}

void TimelineExportCommands::acFileExportTimelineExecute() {
    if (!canExport()) return;
    const UserInterface::FileChoice choice =
        UserInterface::instance().saveFile(QStringLiteral("Export Timeline"), Filter, FileName);
    if (!choice.accepted || choice.fileName.isEmpty()) return;
    FileName = choice.fileName;
    exportTo(choice.fileName, choice.filterIndex == 1);
}

bool TimelineExportCommands::exportTo(const QString& fileName, bool csv) {
    // The dialog's loop may have delivered more of the line, or begun a new record.
    const capture::CaptureSource* record = m_record ? m_record() : nullptr;
    if (!record) return false;
    capture::TimelineRows rows;
    rows.update(*record);
    std::vector<capture::RowRange> runs;
    if (m_selectedRows)
        for (const auto& [first, last] : m_selectedRows())
            if (const capture::RowRange run = capture::clampedRange(rows, {first, last});
                run.first < run.last)
                runs.push_back(run);
    if (runs.empty()) runs.push_back({0, rows.count()});

    QString failure;
    int lastPercent = -1;
    std::optional<files::FileError> writeError;
    const auto progress = [&](qint64 done, qint64 total) {
        if (writeError) return false;
        if (!m_context.showProgress) return true;
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent == lastPercent) return true;
        lastPercent = percent;
        bool cancel = false;
        m_context.showProgress(percent, cancel);
        return !cancel;
    };
    try {
        files::writeFile(fileName, [&](files::FileSink& sink) {
            // The writer's threads must end before an error leaves it: the sink keeps the
            // first and the progress stops the export.
            const auto into = [&](const char* data, qint64 size) {
                if (writeError) return;
                try {
                    sink.write(data, size);
                } catch (const files::FileError& e) {
                    writeError = e;
                }
            };
            const capture::TimelineFormat format =
                csv ? capture::TimelineFormat::Csv : capture::TimelineFormat::Text;
            const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
            // The first run with the header; a selection's later runs go on as in a whole
            // export, each row's step still from the row above it in the record.
            qint64 total = 0;
            for (const capture::RowRange& run : runs)
                total += run.last - run.first;
            qint64 before = 0;
            const auto overall = [&](qint64 done, qint64) { return progress(before + done, total); };
            bool done =
                capture::writeTimelineInParallel(*record, rows, runs.front(), format, into, threads, overall);
            for (std::size_t i = 1; done && !writeError && i < runs.size(); ++i) {
                before += runs[i - 1].last - runs[i - 1].first;
                capture::writeTimelineRows(*record, rows, runs[i], format, into);
                done = overall(runs[i].last - runs[i].first, 0);
            }
            if (writeError) throw *writeError;
            if (!done) throw Cancelled{};
        });
    } catch (const Cancelled&) {
        failure = QStringLiteral("Operation Cancelled");
    } catch (const files::FileError& e) {
        failure = failureText(e, fileName);
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory");
    }
    if (m_context.resetProgress) m_context.resetProgress();
    if (failure.isEmpty()) return true;
    UserInterface::instance().showError(failure);
    return false;
}

} // namespace timeline
