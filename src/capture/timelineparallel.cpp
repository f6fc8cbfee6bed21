// The timeline export on several threads: blocks of rows are formatted by workers, each as it
// goes on from the block before, and handed out in order. Only a few blocks wait at a time, so
// memory stays at a few blocks' output whatever the capture's size.

#include "capture/timeline.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace capture {

bool writeTimelineInParallel(const CaptureSource& source, const TimelineRows& rows, RowRange range,
                             TimelineFormat format, const TimelineSink& sink, int threads,
                             const TimelineProgress& progress, const QTimeZone& zone, qint64 blockRows) {
    range = clampedRange(rows, range);
    threads = std::max(threads, 1);
    blockRows = std::max<qint64>(blockRows, 1);
    const qint64 total = range.last - range.first;
    // Block 0 carries the header, even of no rows.
    const qint64 blocks = std::max<qint64>(1, (total + blockRows - 1) / blockRows);
    const auto rangeOf = [&](qint64 block) {
        const qint64 first = range.first + block * blockRows;
        return RowRange{first, std::min(range.last, first + blockRows)};
    };
    if (progress && !progress(0, total)) return false;

    const qint64 window = 2 * qint64(threads);
    struct Slot {
        QByteArray bytes;
        bool ready = false;
    };
    std::vector<Slot> pending(static_cast<std::size_t>(window));
    std::mutex mutex;
    std::condition_variable changed;
    qint64 next = 0, written = 0;
    bool stop = false;

    const auto work = [&] {
        for (;;) {
            qint64 block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= blocks || next < written + window; });
                if (stop || next >= blocks) return;
                block = next++;
            }
            QByteArray out;
            const TimelineSink into = [&](const char* data, qint64 size) {
                out.append(data, qsizetype(size));
            };
            if (block == 0)
                writeTimeline(source, rows, rangeOf(0), format, into, {}, zone);
            else
                writeTimelineRows(source, rows, rangeOf(block), format, into, zone);
            std::lock_guard lock(mutex);
            Slot& slot = pending[std::size_t(block % window)];
            slot.bytes = std::move(out);
            slot.ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(work);
    const auto finish = [&](bool done) {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& w : workers)
            w.join();
        return done;
    };

    // A sink or a progress that throws (a full disk) leaves here only after the workers ended.
    try {
        for (qint64 block = 0; block < blocks; ++block) {
            QByteArray bytes;
            {
                std::unique_lock lock(mutex);
                Slot& slot = pending[std::size_t(block % window)];
                changed.wait(lock, [&] { return slot.ready; });
                bytes = std::move(slot.bytes);
                slot.ready = false;
                written = block + 1;
            }
            changed.notify_all();
            sink(bytes.constData(), bytes.size());
            if (progress && !progress(rangeOf(block).last - range.first, total)) return finish(false);
        }
    } catch (...) {
        finish(false);
        throw;
    }
    return finish(true);
}

} // namespace capture
