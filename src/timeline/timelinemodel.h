#pragma once
// The timeline's rows over the line's record: one row per event in time order, consecutive
// received reads of one burst folded into one row, the parts of one long write too. The model keeps only
// where each row starts (an event index of four bytes; four more per row shown while a toggle hides some) and
// reads everything else from the record when a cell is asked for, so ten million events cost what ten do on
// screen.

#include "capture/capturesource.h"
#include "hexview/hexarrivaltimes.h"
#include "timeline/timelinerows.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QTimeZone>

#include <array>
#include <limits>
#include <optional>
#include <vector>

class HexDisplaySettings;
class HexDocument;

namespace timeline {

class TimelineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Delta, Dir, Length, Data, Note, ColumnCount };
    // True for a received row none of whose bytes the document holds any more.
    static constexpr int GoneRole = Qt::UserRole + 1;

    explicit TimelineModel(QObject* parent = nullptr);
    ~TimelineModel() override;

    // The record to show (none: no rows); rows are read again from its start.
    void setSource(const capture::CaptureSource* source);
    const capture::CaptureSource* source() const { return m_source; }
    // How the Data column shows characters: the incoming view's settings (kept by reference,
    // so a translation chosen later shows after displayChanged()).
    void setDisplay(const HexDisplaySettings* display);
    void displayChanged();
    void setTimeZone(const QTimeZone& zone);
    // The document received rows' bytes went to (kept by reference; none: every row's bytes
    // count as held). A change to its bytes shows at the next paint.
    void setDocument(const HexDocument* document) { m_document = document; }

    // Which kinds of rows are shown.
    void setShown(bool received, bool sent, bool events);
    bool isShown(RowKind kind) const { return m_shownKinds[std::size_t(kind)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Whether shown row `row` begins a day: the first row, or one whose date is not the row
    // above's. Its Time shows the date.
    bool startsDay(int row) const;
    // The rows from `from` on that begin a day: a binary search over the rows' times, which
    // rise, per day.
    std::vector<int> dayStarts(int from) const;

    // The row of the whole timeline (the export's row) that shown row `row` is.
    qint64 recordRow(int row) const;
    const QTimeZone& timeZone() const { return m_zone; }
    // The received bytes of a burst row: first stream position and count.
    struct StreamRange {
        qint64 position = 0;
        qint64 length = 0;
        bool operator==(const StreamRange&) const = default;
    };
    std::optional<StreamRange> burstOf(int row) const;
    // Where the document still holds a received row's bytes (HexArrivalTimes::held); none for
    // another row, one whose bytes are all gone, or without a document.
    std::optional<HexArrivalTimes::Held> heldOf(int row) const;
    bool isGone(int row) const;
    // The Note of a gone row.
    static QString goneNote();
    // The shown row that holds event `event`; -1 past the rows or hidden by a toggle.
    int rowOfEvent(qint64 event) const;
    // The shown row of the received byte at stream position `position` of the burst that
    // began at `time`; -1 for none (a byte of an earlier record has another time).
    int rowOfByte(qint64 position, qint64 time) const;
    // Whether the rows read so far reach the received byte at stream position `position`.
    bool reaches(qint64 position) const;
    // What the model holds beyond the record, in bytes.
    qint64 indexBytes() const;

public slots:
    // Reads the events the record gained since the last call.
    void refresh();

private:
    struct Sent {
        qint64 event = -1;
        qint64 size = 0;
        QByteArray head; // the first ToolTipBytes
    };
    struct Row {
        qint64 first = 0;
        qint64 end = 0; // the event after the row's last
        capture::EventInfo info;
    };

    qint64 rowOfShown(int row) const;
    Row rowAt(qint64 fullRow) const;
    qint64 timeOfShown(int row) const;
    const Sent& sentOf(qint64 event) const;
    qint64 lengthOf(const Row& row) const;
    qint64 burstTimeOf(const capture::EventInfo& info) const;
    QByteArray firstBytes(const Row& row, qint64 count) const;
    QString toolTip(int row) const;
    QString cellText(int shownRow, const Row& row, int column) const;
    // The Time column's text of a whole second and its day, for two seconds: a streaming
    // line's rows share their seconds, and a time-zone conversion costs more than the rest
    // of a row's text.
    struct Second {
        qint64 second = std::numeric_limits<qint64>::min();
        QString text; // up to the fraction: "2027-01-02 12:00:00."
        QDate day;
    };
    const Second& secondOf(qint64 time) const;
    QString timeCellText(qint64 time, bool withDate) const;
    QString noteOf(const Row& row) const;
    bool passes(qint64 fullRow) const;
    void rebuildShown();

    const capture::CaptureSource* m_source = nullptr;
    const HexDisplaySettings* m_display = nullptr;
    const HexDocument* m_document = nullptr;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    mutable std::array<Second, 2> m_seconds;
    // The event each row starts with; a log holds at most 2^32 events.
    std::vector<quint32> m_rows;
    // The rows shown, by index into m_rows, while a toggle hides some.
    std::vector<quint32> m_shown;
    bool m_filtering = false;
    std::array<bool, 3> m_shownKinds{true, true, true};
    qint64 m_counted = 0; // events read so far
    capture::Kind m_lastKind = capture::Kind::Received;
    // Recent writes' sizes and first bytes: a cell asks for them several times per paint.
    mutable std::array<Sent, 16> m_sentCache;
};

} // namespace timeline
