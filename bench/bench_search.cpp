// Benchmarks of the search commands through the real main window, on 64 MiB in which one byte
// value occurs 1,000,000 times, each beside a plain loop over the same bytes.

#include "benchstats.h"
#include "core/arrivalclock.h"
#include "../tests/scriptedui.h"
#include "../tests/windowparts.h"
#include "app/umain.h"
#include "document/searchcommands.h"
#include "document/uconvert.h"
#include "document/ureplace.h"
#include "hexview/translation.h"
#include "hexview/widget/hexeditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// With these figures makeData's step is 67,108,864 / 1,000,000 = 67, rounded down, so the last
// needle lands at 999,999 * 67 + 33 = 66,999,966, inside the data.
constexpr qint64 DataSize = qint64(64) << 20;
constexpr qint64 Occurrences = 1000000;
// The dialog answers, the Find Next setup and the doubled bytes in replaceByOnePass spell this
// value out again as 07; all must change together.
constexpr char Needle = '\x07';
constexpr int Rounds = 5;

void report(const char* name, double value, const char* unit) {
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

QByteArray makeData() {
    QByteArray data(DataSize, Qt::Uninitialized);
    // The filler runs from 0x20 to 0x79 and so never equals Needle. That makes the number of
    // matches exactly Occurrences, which the checks in main rely on.
    for (qint64 i = 0; i < DataSize; ++i)
        data[i] = char(0x20 + i % 90);
    const qint64 step = DataSize / Occurrences;
    // Each needle overwrites one filler byte in the middle of its 67-byte step: offsets 33, 100,
    // 167 and so on. No two are adjacent, and the data starts and ends with filler.
    for (qint64 k = 0; k < Occurrences; ++k)
        data[k * step + step / 2] = Needle;
    return data;
}

// The reference for Replace All: the same replacement by one pass into a new buffer.
QByteArray replaceByOnePass(const QByteArray& data, qint64* count) {
    QByteArray out;
    // A match grows from one byte to two, so the result needs Occurrences extra bytes. Reserving
    // twice that keeps reallocation out of the reference time.
    out.reserve(data.size() + Occurrences * 2);
    const char* p = data.constData();
    const char* end = p + data.size();
    *count = 0;
    while (p < end) {
        const char* hit = static_cast<const char*>(std::memchr(p, Needle, size_t(end - p)));
        // Without a further match the rest of the data is copied as one piece and the loop ends.
        // With one, only the bytes before it are copied, and the search resumes just behind it, so
        // inserted bytes are never searched.
        const char* stop = hit ? hit : end;
        out.append(p, stop - p);
        if (!hit) break;
        out.append("\x07\x07", 2);
        ++*count;
        p = hit + 1;
    }
    return out;
}

// Answers each dialog the moment it is shown, so the figure is the command's own work.
class DialogAnswers : public QObject {
public:
    // A filter on the application object sees the events of every widget, so dialogs that a
    // command creates itself are caught too. The QApplication must exist before this object and
    // outlive it.
    DialogAnswers() { qApp->installEventFilter(this); }
    ~DialogAnswers() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        if (auto* replace = qobject_cast<TdlgReplace*>(watched)) {
            replace->edFind->setText(QStringLiteral("07"));
            replace->edReplace->setText(QStringLiteral("07 07"));
            // The filter runs before the dialog has handled its Show event. The zero timer puts
            // the click off until control is back in an event loop, when the dialog is up and can
            // close normally.
            QTimer::singleShot(0, replace->Button3, &QPushButton::click);
        } else if (auto* convert = qobject_cast<TdlgConvert*>(watched)) {
            // The entry is looked up by its stored value, so the order of the list does not
            // matter.
            convert->cbTo->setCurrentIndex(convert->cbTo->findData(int(tkDos8)));
            QTimer::singleShot(0, convert->Button1, &QPushButton::click);
        }
        // False lets the event go on to the dialog; the filter only reacts to it.
        return false;
    }
};

// Members are destroyed in reverse order, so the main window goes before the temporary folder that
// holds its settings files and before the scripted dialogs.
struct Window {
    ScriptedUi ui;
    QTemporaryDir dir;
    std::unique_ptr<TfmMain> window;

    Window() {
        TfmMainOptions options;
        options.settingsFileName = dir.filePath(QStringLiteral("analyzer.xml"));
        options.bookmarkFileName = dir.filePath(QStringLiteral("analyzer.ini"));
        window = std::make_unique<TfmMain>(std::move(options));
        window->show();
        QCoreApplication::processEvents();
        // The default member initializer below has already run when this body starts, so it does
        // not reset the pointer. The pointer is good only while the window keeps this document.
        incoming = &part<THexEditorEx>(*window, "HexEditorEx1")->document();
    }
    HexDocument* incoming = nullptr; // looked up once: the loops below ask it per step
    HexDocument& doc() { return *incoming; }
    void load(const QByteArray& data) {
        doc().newDocument();
        // The convert rounds leave the document in another translation, so each load sets it back
        // before the bytes go in.
        doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); });
        doc().appendBytes(data.constData(), data.size());
        doc().setCaret(0);
        // The idle step brings the actions up to date with the new document. Qt ignores trigger()
        // on a disabled action, so a command could otherwise be timed doing nothing.
        window->applicationIdle();
        QCoreApplication::processEvents();
    }
    // The same bytes as a capture: 4096-byte bursts, each with its own arrival time.
    void receive(const QByteArray& data) {
        doc().newDocument();
        doc().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkAsIs); });
        qint64 time = systemArrivalTime();
        // 64 MiB gives 16,384 bursts. The minimum matters only for data that is not a multiple of
        // 4096 bytes, whose last burst is shorter.
        for (qsizetype at = 0; at < data.size(); at += 4096) {
            const qint64 n = std::min<qint64>(4096, data.size() - at);
            HexArrivalTimes::Slice times;
            // One record at offset 0 of the slice covers the whole burst, and the time moves on by
            // 1000 per burst, so neighbouring bursts never share an arrival time.
            times.records.push_back({0, time += 1000});
            times.length = n;
            doc().appendReceived(data.constData() + at, n, times);
        }
        doc().setCaret(0);
        window->applicationIdle();
        QCoreApplication::processEvents();
    }
    // A linear search by object name. An unknown name aborts the program, so a renamed action
    // cannot pass as a very fast command. Loops that trigger an action many times fetch it once,
    // outside the timing.
    QAction* command(const char* name) const {
        for (QAction* action : window->ActionList1)
            if (action->objectName() == QLatin1String(name)) return action;
        std::abort();
    }
    void trigger(const char* name) { command(name)->trigger(); }
};

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

// Three commands are measured in turn: Replace All with its undo, on plain and on received data,
// then Find Next, then Convert. Each round loads fresh data outside the timed span and checks the
// result; a wrong result ends the program with 1, so no figure is printed for that part.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray data = makeData();
    Window w;
    DialogAnswers answers;

    // Replace All and the undo of every step the history kept.
    std::vector<double> replaceAll, onePass, undoAll;
    // Reset in each round, so the figure reported is the step count of the last one.
    qint64 undoSteps = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        qint64 count = 0;
        timer.start();
        const QByteArray expected = replaceByOnePass(data, &count);
        onePass.push_back(seconds(timer));

        w.load(data);
        // Old messages would break the comparison below, which expects exactly one: "1000000
        // replacements."
        w.ui.messages.clear();
        timer.start();
        w.trigger("acEditReplace");
        replaceAll.push_back(seconds(timer));
        if (w.ui.messages != QStringList{QStringLiteral("%1 replacements.").arg(count)} ||
            w.doc().dataLength() != expected.size()) {
            std::fprintf(stderr, "replace all went wrong: %s\n", qPrintable(w.ui.messages.join(';')));
            return 1;
        }
        undoSteps = 0;
        QAction* acEditUndo = w.command("acEditUndo");
        timer.start();
        // The description is checked before each step, so the loop stops at the first history
        // entry that is not a replacement. One command may have left several entries.
        while (w.doc().canUndo() && w.doc().undoDescription() == QLatin1String("Replace")) {
            acEditUndo->trigger();
            ++undoSteps;
        }
        undoAll.push_back(seconds(timer));
    }
    // The fastest of the five rounds stands for each side, and the ratio divides these two minima,
    // which may come from different rounds. The capture part below uses medians instead.
    const double replaceAllBest = *std::min_element(replaceAll.begin(), replaceAll.end());
    const double onePassBest = *std::min_element(onePass.begin(), onePass.end());
    report("replace_all_s", replaceAllBest, "s");
    report("bytes_replace_s", onePassBest, "s");
    report("replace_all_ratio", replaceAllBest / onePassBest, "x");
    report("undo_replace_all_s", *std::min_element(undoAll.begin(), undoAll.end()), "s");
    report("undo_replace_all_steps", double(undoSteps), "steps");

    // Replace All on a capture, whose bytes carry arrival times that every replacement edits,
    // and the undo of every step; each in turn with the one-pass reference.
    {
        std::vector<double> received, receivedUndo, receivedOnePass;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer timer;
            qint64 count = 0;
            timer.start();
            const QByteArray expected = replaceByOnePass(data, &count);
            receivedOnePass.push_back(seconds(timer));
            w.receive(data);
            timer.start();
            w.trigger("acEditReplace");
            received.push_back(seconds(timer));
            if (w.doc().dataLength() != expected.size()) {
                std::fprintf(stderr, "replace all on a capture went wrong\n");
                return 1;
            }
            QAction* acEditUndo = w.command("acEditUndo");
            timer.start();
            while (w.doc().canUndo() && w.doc().undoDescription() == QLatin1String("Replace"))
                acEditUndo->trigger();
            receivedUndo.push_back(seconds(timer));
            // The last byte must have an arrival time again after the undo; the length alone would
            // not show that the times were lost.
            if (!w.doc().arrivalTimes().lookup(w.doc().dataLength() - 1)) {
                std::fprintf(stderr, "undo of replace all on a capture went wrong\n");
                return 1;
            }
        }
        const double replaced = median(received);
        report("replace_all_received_s", replaced, "s");
        report("replace_all_received_s_spread", spread(received), "s");
        report("replace_all_received_one_pass_s", median(receivedOnePass), "s");
        report("replace_all_received_ratio", replaced / median(receivedOnePass), "x");
        report("undo_replace_all_received_s", median(receivedUndo), "s");
        report("undo_replace_all_received_s_spread", spread(receivedUndo), "s");
        // This ratio compares the undo with the Replace All it takes back, not with the one-pass
        // loop.
        report("undo_replace_all_received_ratio", median(receivedUndo) / replaced, "x");
    }

    // Find Next from the start until no match.
    std::vector<double> findNext;
    for (int round = 0; round < Rounds; ++round) {
        w.load(data);
        // The search is set up directly in the record, so no find dialog opens and the loop below
        // times only the repeated command.
        w.window->searchCommands().FindRec.FindText = QStringLiteral("07");
        w.window->searchCommands().FindRec.FindData = QByteArray(1, Needle);
        w.window->searchCommands().FindRec.IsText = false;
        w.window->applicationIdle(); // enables Find Next
        w.ui.messages.clear();
        qint64 visited = 0;
        QAction* acEditFindNext = w.command("acEditFindNext");
        QElapsedTimer timer;
        timer.start();
        // A message means that no match was left. The trigger that brings it is counted too, so
        // 1,000,000 matches give 1,000,001 visits; the limit ends the loop there if no message
        // comes.
        while (w.ui.messages.isEmpty() && visited <= Occurrences) {
            acEditFindNext->trigger();
            ++visited;
        }
        findNext.push_back(seconds(timer));
        if (visited != Occurrences + 1) {
            std::fprintf(stderr, "find next visited %lld\n", visited);
            return 1;
        }
    }
    const double findNextBest = *std::min_element(findNext.begin(), findNext.end());
    report("findnext_all_s", findNextBest, "s");
    report("findnext_per_match_us", findNextBest / double(Occurrences) * 1e6, "us");

    // Convert of the whole data beside a plain table lookup loop over the same bytes.
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = translation::encode(tkDos8, uint8_t(i), *CustomTranslationTables::identity());
    std::vector<double> convert, tableMap;
    for (int round = 0; round < Rounds; ++round) {
        QByteArray copy = data;
        // The copy shares its buffer with data until it is written. Detaching here keeps the 64
        // MiB copy out of the timed loop.
        copy.detach();
        QElapsedTimer timer;
        timer.start();
        auto* p = reinterpret_cast<uint8_t*>(copy.data());
        for (qint64 i = 0; i < copy.size(); ++i)
            p[i] = table[p[i]];
        tableMap.push_back(seconds(timer));

        w.load(data);
        w.doc().clearSelection();
        timer.start();
        w.trigger("acEditConvert");
        convert.push_back(seconds(timer));
        // The last byte is compared with the reference loop's result, so a conversion that stopped
        // early is noticed when the table changes that byte.
        if (w.doc().display().translation() != tkDos8 || w.doc().byteAt(DataSize - 1) != p[DataSize - 1]) {
            std::fprintf(stderr, "convert went wrong\n");
            return 1;
        }
    }
    const double mb = double(DataSize) / double(1 << 20);
    // Rates, not times: 0.5 s for the 64 MiB gives 128 MB/s. The convert ratio therefore grows as
    // the command gets faster, while the replace ratios shrink.
    const double convertRate = mb / median(convert);
    const double tableRate = mb / median(tableMap);
    report("convert_mb_s", convertRate, "MB/s");
    report("convert_s_spread", spread(convert), "s");
    report("table_map_mb_s", tableRate, "MB/s");
    report("table_map_s_spread", spread(tableMap), "s");
    report("convert_ratio", convertRate / tableRate, "x");
    return 0;
}
