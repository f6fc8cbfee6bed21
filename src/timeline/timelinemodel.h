#pragma once
// The timeline's rows over the line's record: one row per event in time order, consecutive
// received reads of one burst folded into one row, the parts of one long write too. The model keeps only
// where each row starts (an event index of four bytes; four more per row shown while a toggle hides some) and
// reads everything else from the record when a cell is asked for, so ten million events cost what ten do on
// screen.

#include "capture/capturesource.h"
#include "timeline/timelinerows.h"

#include <QAbstractTableModel>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

class HexDisplaySettings;

namespace timeline {

class TimelineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Delta, Dir, Length, Data, Note, ColumnCount };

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

    // Which kinds of rows are shown.
    void setShown(bool received, bool sent, bool events);
    bool isShown(RowKind kind) const { return m_shownKinds[std::size_t(kind)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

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
    QByteArray firstBytes(const Row& row, qint64 count) const;
    QString toolTip(int row) const;
    QString cellText(int shownRow, const Row& row, int column) const;
    QString noteOf(const Row& row) const;
    bool passes(qint64 fullRow) const;
    void rebuildShown();

    const capture::CaptureSource* m_source = nullptr;
    const HexDisplaySettings* m_display = nullptr;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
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
