#pragma once
// The Timeline panel: toggles for received, sent and other rows with the count of rows
// shown, over a table of the record's rows. Ctrl+C copies the selected rows as the text
// export's lines; clicking a received row asks for its bytes.

#include "core/framethrottle.h"
#include "timeline/timelinemodel.h"

#include <QWidget>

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

    // For a test: the clock the frames are timed on, and a waiting refresh run when it is due.
    void setFrameClock(const FrameThrottle::Clock& clock);
    void runDueRefresh();

public slots:
    // Reads what the record gained, now.
    void refresh();
    // The same at most once a frame: the first burst after a quiet spell at once, a stream's
    // bursts in the frame's one refresh.
    void requestRefresh();

signals:
    // A received row was clicked: its bytes' stream positions.
    void burstClicked(qint64 position, qint64 length);

private:
    void toggled();
    void showCount();
    void followEnd(bool wasAtEnd);

    TimelineModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QToolButton* m_received = nullptr;
    QToolButton* m_sent = nullptr;
    QToolButton* m_events = nullptr;
    TimelineCount* m_count = nullptr;
    FrameThrottle m_frames{FrameThrottle::FrameMilliseconds, [this] { refresh(); }, FrameThrottle::Due::Now,
                           FrameThrottle::FrameSlackMilliseconds};
};

} // namespace timeline
