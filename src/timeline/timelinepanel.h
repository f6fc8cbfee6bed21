#pragma once
// The Timeline panel: toggles for received, sent and other rows with the count of rows
// shown, over a table of the record's rows. Ctrl+C copies the selected rows as the text
// export's lines; clicking a received row asks for its bytes, and the row of the incoming
// view's caret is marked.

#include "core/framethrottle.h"
#include "timeline/timelinemodel.h"

#include <QWidget>

#include <utility>

class QTableView;
class QToolButton;

namespace timeline {

class TimelineCount;

class TimelinePanel : public QWidget {
    Q_OBJECT
public:
    explicit TimelinePanel(QWidget* parent = nullptr);
    ~TimelinePanel() override;

    TimelineModel& model() { return *m_model; }
    QTableView& view() const { return *m_view; }

    void setSource(const capture::CaptureSource* source);
    // The selected rows as the text export writes them, each run of adjacent rows as it goes
    // on in a whole export.
    QString selectedText() const;
    // The selected rows of the record as runs [first, last), rising; empty: none selected.
    std::vector<std::pair<qint64, qint64>> selectedRuns() const;
    void copySelection() const;
    // "1 row", "1 234 rows".
    static QString countText(qint64 rows);
    QString shownCount() const; // what the panel shows of it

    // Selects row `row` as the one the incoming view's caret is in (-1: none), scrolled into
    // view while the panel follows. A selection of the user's own gives way only to another
    // row.
    void markRow(int row);
    int markedRow() const { return m_marked; }
    // Whether the panel keeps its newest rows in view: until the user scrolls away from the
    // end, again once they scroll back to it.
    bool isFollowing() const { return m_following; }
    // For a test: the clock the frames are timed on, and a waiting refresh run when it is due.
    void setFrameClock(const FrameThrottle::Clock& clock);
    void runDueRefresh();

public slots:
    // Reads what the record gained, now.
    void refresh();
    // The same at most four times a second: the first burst after a quiet spell at once, a
    // stream's bursts in the next of its refreshes, and the last ones two frames after it.
    void requestRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A received row was clicked whose bytes the document holds at [offset, end).
    void burstClicked(qint64 offset, qint64 end);
    // New rows were read from the record.
    void refreshed();

private:
    void toggled();
    void showCount();
    void followEnd();
    void scrolled();
    // Rows from `from` on that begin a day: their Time spans Δ, for the date.
    void spanDays(int from);
    void fitData();

    TimelineModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QToolButton* m_received = nullptr;
    QToolButton* m_sent = nullptr;
    QToolButton* m_events = nullptr;
    TimelineCount* m_count = nullptr;
    int m_marked = -1;
    bool m_following = true;
    bool m_scrolling = false;         // the panel scrolls itself
    std::pair<int, int> m_dataWidths; // of Data's hex part and of its whole text
    int m_noteWidth = 0;              // the start of Note that Data leaves in view
    bool m_sizing = false;            // the panel sizes Data itself
    bool m_dataSized = false;         // by the user
    // Rows a line streams in come four times a second, all of them once it is quiet.
    FrameThrottle m_frames{FrameThrottle::StreamMilliseconds, [this] { refresh(); }, FrameThrottle::Due::Now,
                           FrameThrottle::FrameSlackMilliseconds};
};

} // namespace timeline
