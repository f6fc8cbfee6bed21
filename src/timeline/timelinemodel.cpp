/*
 * Serves the events of a capture source as table rows, joining events that continue one another.
 * m_rows holds the first event of each row; a row ends where the next begins, the last one at
 * m_counted. While a kind is hidden, m_shown lists the places in m_rows that remain, and a view's
 * row has to pass through rowOfShown() before it indexes m_rows. refresh() extends these lists as
 * the source grows, and data() works each cell out from the source on request, helped by small
 * caches of sent bytes and of the text of a second.
 */
#include "timeline/timelinemodel.h"

#include "capture/timeline.h"
#include "hexview/hexbursttooltip.h"
#include "hexview/hexdisplaysettings.h"
#include "hexview/hexdocument.h"

#include <QDateTime>

#include <algorithm>

namespace timeline {

namespace {

using capture::Kind;

const HexDisplaySettings& defaultDisplay() {
    static const HexDisplaySettings display;
    return display;
}

// Grows by half, not double: the index is the panel's whole cost per event.
void append(std::vector<quint32>& rows, quint32 value) {
    // The constant lets an empty vector start, as half of nothing would add no room: capacity goes
    // from 0 to 1024, then to 1024 + 512 + 1024 = 2560.
    if (rows.size() == rows.capacity()) rows.reserve(rows.size() + rows.size() / 2 + 1024);
    rows.push_back(value);
}

} // namespace

TimelineModel::TimelineModel(QObject* parent)
    : QAbstractTableModel(parent) {}

TimelineModel::~TimelineModel() = default;

void TimelineModel::setSource(const capture::CaptureSource* source) {
    beginResetModel();
    m_source = source;
    m_rows = {};
    m_shown = {};
    m_counted = 0;
    m_lastKind = Kind::Received;
    // Keyed by event number, which the new source uses again for other events. The chosen kinds
    // stay in force, and m_seconds depends on the time zone alone.
    m_sentCache = {};
    endResetModel();
    refresh();
}

void TimelineModel::setDisplay(const HexDisplaySettings* display) {
    m_display = display;
    displayChanged();
}

void TimelineModel::displayChanged() {
    if (const int rows = rowCount()) emit dataChanged(index(0, Data), index(rows - 1, Data));
}

void TimelineModel::setTimeZone(const QTimeZone& zone) {
    m_zone = zone;
    // The kept texts and days were worked out in the old zone.
    m_seconds = {};
    if (const int rows = rowCount()) emit dataChanged(index(0, Time), index(rows - 1, Time));
}

void TimelineModel::setShown(bool received, bool sent, bool events) {
    const std::array<bool, 3> kinds{received, sent, events};
    // A needless reset would cost the views their selection.
    if (kinds == m_shownKinds) return;
    beginResetModel();
    m_shownKinds = kinds;
    rebuildShown();
    endResetModel();
}

bool TimelineModel::passes(qint64 fullRow) const {
    const auto info = m_source->event(m_rows[std::size_t(fullRow)]);
    return info && m_shownKinds[std::size_t(rowKindOf(info->kind))];
}

void TimelineModel::rebuildShown() {
    m_shown = {};
    // With every kind shown m_shown stays empty, and rows map straight to m_rows.
    m_filtering = std::find(m_shownKinds.begin(), m_shownKinds.end(), false) != m_shownKinds.end();
    if (!m_filtering || !m_source) return;
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (passes(qint64(row))) append(m_shown, quint32(row));
    m_shown.shrink_to_fit();
}

void TimelineModel::refresh() {
    if (!m_source) return;
    const qint64 count = m_source->count();
    if (count <= m_counted) return;
    std::vector<quint32> added;
    qint64 read = m_counted;
    for (; read < count; ++read) {
        const auto info = m_source->event(read);
        // An event that cannot be read ends this pass; m_counted stops at it, so the next
        // refresh() tries it again.
        if (!info) break;
        // The reads after a burst's first, and the parts of a long write, go on in its row as
        // long as nothing came between: the rows of the export (capture::TimelineRows).
        const bool goesOn = read > 0 && info->kind == m_lastKind &&
                            ((info->kind == Kind::Received && !(info->flags & capture::flag::BurstStart)) ||
                             (info->kind == Kind::Sent && (info->flags & capture::flag::More)));
        if (!goesOn) added.push_back(quint32(read));
        m_lastKind = info->kind;
    }
    // The last row grows up to the first new row. With m_counted at 5, events 5 and 6 going on and
    // 7 starting a row, grownTo is 7: the old row is reported with its end at 7 before row 7 is
    // inserted.
    const qint64 grownTo = added.empty() ? read : qint64(added.front());
    if (grownTo > m_counted && !m_rows.empty()) {
        m_counted = grownTo;
        const qint64 last = qint64(m_rows.size()) - 1;
        // m_shown rises, so the last full row is visible only if it is the last entry there.
        if (!m_filtering || (!m_shown.empty() && m_shown.back() == quint32(last))) {
            const int row = rowCount() - 1;
            emit dataChanged(index(row, Length), index(row, Data));
        }
    }
    if (added.empty()) {
        m_counted = read;
        return;
    }

    // The views must be told the number of new rows before any is added, so the filter runs first.
    // m_rows.size() + i is the place the event is about to get.
    std::vector<quint32> shown;
    if (m_filtering)
        for (std::size_t i = 0; i < added.size(); ++i) {
            const auto info = m_source->event(added[i]);
            if (info && m_shownKinds[std::size_t(rowKindOf(info->kind))])
                shown.push_back(quint32(m_rows.size() + i));
        }
    const int first = rowCount();
    const int inserted = m_filtering ? int(shown.size()) : int(added.size());
    // If the filter hides all the new rows, m_rows still grows, but the views have nothing to hear
    // of.
    if (inserted) beginInsertRows({}, first, first + inserted - 1);
    for (const quint32 event : added)
        append(m_rows, event);
    for (const quint32 row : shown)
        append(m_shown, row);
    m_counted = read;
    if (inserted) endInsertRows();
}

int TimelineModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(m_filtering ? m_shown.size() : m_rows.size());
}

int TimelineModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

qint64 TimelineModel::rowOfShown(int row) const {
    return m_filtering ? qint64(m_shown[std::size_t(row)]) : qint64(row);
}

TimelineModel::Row TimelineModel::rowAt(qint64 fullRow) const {
    Row row;
    row.first = m_rows[std::size_t(fullRow)];
    // With m_rows {0, 3, 7} and m_counted 9, row 1 covers events 3 to 6 and row 2 events 7 and 8.
    row.end = std::size_t(fullRow) + 1 < m_rows.size() ? qint64(m_rows[std::size_t(fullRow) + 1]) : m_counted;
    row.info = m_source->event(row.first).value_or(capture::EventInfo{});
    return row;
}

qint64 TimelineModel::timeOfShown(int row) const {
    return m_source->event(m_rows[std::size_t(rowOfShown(row))]).value_or(capture::EventInfo{}).time;
}

const TimelineModel::Sent& TimelineModel::sentOf(qint64 event) const {
    // An event has just one slot it can be in, so the returned reference holds only until another
    // event with the same remainder is asked for. Only the head of the bytes is kept, so long
    // writes do not stay in memory.
    Sent& slot = m_sentCache[std::size_t(event) % m_sentCache.size()];
    if (slot.event != event) {
        slot = Sent{event, 0, {}};
        if (const auto sent = m_source->sentEvent(event)) {
            slot.size = sent->bytes.size();
            slot.head = sent->bytes.left(ToolTipBytes);
        }
    }
    return slot;
}

qint64 TimelineModel::lengthOf(const Row& row) const {
    switch (rowKindOf(row.info.kind)) {
    case RowKind::Received: {
        // Taken from stream positions without visiting the reads between: a first read at 100 and
        // a last one at 130 with 20 bytes make 50.
        const auto last = m_source->event(row.end - 1).value_or(row.info);
        return last.position + last.length - row.info.position;
    }
    case RowKind::Sent: {
        qint64 size = 0;
        for (qint64 e = row.first; e < row.end; ++e)
            size += sentOf(e).size;
        return size;
    }
    case RowKind::Event:
        return 0;
    }
    return 0;
}

QString TimelineModel::noteOf(const Row& row) const {
    switch (rowKindOf(row.info.kind)) {
    case RowKind::Received:
        return {};
    case RowKind::Sent:
        // A write that failed says why in the part that failed.
        for (qint64 e = row.first; e < row.end; ++e)
            if (const QString note = capture::noteOf(*m_source, e); !note.isEmpty()) return note;
        return {};
    case RowKind::Event:
        return capture::noteOf(*m_source, row.first);
    }
    return {};
}

QByteArray TimelineModel::firstBytes(const Row& row, qint64 count) const {
    if (row.info.kind == Kind::Sent) return sentOf(row.first).head.left(count);
    if (row.info.kind != Kind::Received) return {};
    // Cut to the row's length, so a short burst does not show bytes of the row after it.
    QByteArray bytes(std::min(count, lengthOf(row)), Qt::Uninitialized);
    m_source->copyReceived(row.info.position, bytes.data(), bytes.size());
    return bytes;
}

QString TimelineModel::cellText(int shownRow, const Row& row, int column) const {
    const RowKind kind = rowKindOf(row.info.kind);
    switch (column) {
    case Time:
        return timeCellText(row.info.time, startsDay(shownRow));
    case Delta:
        // Measured from the row above as shown, so hiding a kind changes it.
        return shownRow > 0 ? deltaText(row.info.time - timeOfShown(shownRow - 1)) : QString();
    case Dir:
        return dirText(row.info.kind);
    case Length:
        return kind == RowKind::Event ? QString() : QString::number(lengthOf(row));
    case Data:
        if (kind == RowKind::Event) return {};
        return dataText(firstBytes(row, DataBytes), lengthOf(row), m_display ? *m_display : defaultDisplay());
    case Note:
        return kind == RowKind::Received && isGone(shownRow) ? goneNote() : noteOf(row);
    }
    return {};
}

const TimelineModel::Second& TimelineModel::secondOf(qint64 time) const {
    const qint64 second = hexArrivalSecond(time);
    // Even and odd seconds have a slot each, so rows on both sides of a second's change do not
    // push each other out. The reference holds until another second of the same parity is asked
    // for.
    Second& kept = m_seconds[std::size_t(second & 1)];
    if (kept.second != second)
        kept = {second, hexArrivalSecondText(second, m_zone),
                QDateTime::fromMSecsSinceEpoch(second * 1000, m_zone).date()};
    return kept;
}

QString TimelineModel::timeCellText(qint64 time, bool withDate) const {
    const QString& text = secondOf(time).text;
    // Without the date, the text starts after its first space; if it had none, indexOf() gives -1
    // and the whole text stays.
    return (withDate ? text : text.mid(text.indexOf(QLatin1Char(' ')) + 1)) + hexArrivalFractionText(time);
}

bool TimelineModel::startsDay(int row) const {
    if (!m_source || row < 0 || row >= rowCount()) return false;
    if (row == 0) return true;
    // A copy: the row above may take the same slot.
    const QDate day = secondOf(timeOfShown(row)).day;
    return day != secondOf(timeOfShown(row - 1)).day;
}

std::vector<int> TimelineModel::dayStarts(int from) const {
    std::vector<int> starts;
    const int rows = rowCount();
    if (!m_source || from < 0 || from >= rows) return starts;
    if (startsDay(from)) starts.push_back(from);
    // One binary search per day instead of a look at each row, which relies on times that do not
    // fall from row to row. If rows 0 to 99 share a day and 100 begins the next, the search from 0
    // ends at 100 and the loop goes on from there. lo is at least row + 1, so the loop always
    // advances.
    for (int row = from; row + 1 < rows;) {
        const QDate day = secondOf(timeOfShown(row)).day;
        // Midnight is taken from the calendar in m_zone, because a day may last 23 or 25 hours.
        // Record times are in microseconds, hence the factor.
        const qint64 next = QDateTime(day.addDays(1), QTime(0, 0), m_zone).toMSecsSinceEpoch() * 1000;
        // The first row of a later day.
        int lo = row + 1, hi = rows;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (timeOfShown(mid) < next)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == rows) break;
        if (startsDay(lo)) starts.push_back(lo);
        row = lo;
    }
    return starts;
}

qint64 TimelineModel::recordRow(int shownRow) const {
    return rowOfShown(shownRow);
}

QString TimelineModel::toolTip(int shownRow) const {
    const Row row = rowAt(rowOfShown(shownRow));
    switch (rowKindOf(row.info.kind)) {
    case RowKind::Received:
        return isGone(shownRow)
                   ? QStringLiteral(
                         "The incoming view no longer holds these bytes: they were deleted or replaced.")
                   : QString();
    case RowKind::Sent: {
        const Sent& sent = sentOf(row.first);
        QString tip = hexText(sent.head);
        if (sent.size > sent.head.size()) tip += QStringLiteral(" \u2026");
        const QString note = noteOf(row);
        return note.isEmpty() ? tip : tip + QLatin1Char('\n') + note;
    }
    case RowKind::Event:
        return noteOf(row);
    }
    return {};
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const {
    // rowOfShown() and rowAt() index without a check, so the row is checked here first.
    if (!m_source || !index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Length || index.column() == Delta
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) return toolTip(index.row());
    if (role == GoneRole) return isGone(index.row());
    if (role != Qt::DisplayRole) return {};
    return cellText(index.row(), rowAt(rowOfShown(index.row())), index.column());
}

QVariant TimelineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Time:
        return QStringLiteral("Time");
    case Delta:
        return QStringLiteral("\u0394");
    case Dir:
        return QStringLiteral("Dir");
    case Length:
        return QStringLiteral("Length");
    case Data:
        return QStringLiteral("Data");
    case Note:
        return QStringLiteral("Note");
    }
    return {};
}

std::optional<TimelineModel::StreamRange> TimelineModel::burstOf(int shownRow) const {
    if (!m_source || shownRow < 0 || shownRow >= rowCount()) return {};
    const Row row = rowAt(rowOfShown(shownRow));
    if (row.info.kind != Kind::Received) return {};
    return StreamRange{row.info.position, lengthOf(row)};
}

std::optional<HexArrivalTimes::Held> TimelineModel::heldOf(int shownRow) const {
    if (!m_document || !m_source || shownRow < 0 || shownRow >= rowCount()) return {};
    const Row row = rowAt(rowOfShown(shownRow));
    if (row.info.kind != Kind::Received) return {};
    return m_document->heldStream(burstTimeOf(row.info), row.info.position, lengthOf(row));
}

qint64 TimelineModel::burstTimeOf(const capture::EventInfo& info) const {
    // The document's runs carry the time of the burst's first read, as its first event does;
    // a row that goes on with a burst begun before another event finds that one.
    capture::EventInfo at = info;
    // Say a burst starts at time 100 with bytes 0 to 9, something is sent, and a read at time 105
    // brings byte 10 without BurstStart. That read has its own row; looking up byte 9 finds the
    // first read, and 100 is returned. The step limit bounds the cost per cell, and the earliest
    // read reached then gives the time.
    for (int steps = 0; !(at.flags & capture::flag::BurstStart) && at.position > 0 && steps < 64; ++steps) {
        const auto earlier = m_source->eventOfByte(at.position - 1);
        const auto event = earlier ? m_source->event(*earlier) : std::nullopt;
        if (!event || event->kind != Kind::Received) break;
        at = *event;
    }
    return at.time;
}

bool TimelineModel::isGone(int shownRow) const {
    if (!m_document) return false;
    const auto burst = burstOf(shownRow);
    // A row without bytes has nothing to lose, so it never counts as gone.
    return burst && burst->length > 0 && !heldOf(shownRow);
}

QString TimelineModel::goneNote() {
    return QStringLiteral("no longer in the incoming view");
}

int TimelineModel::rowOfEvent(qint64 event) const {
    if (event < 0 || event >= m_counted || m_rows.empty()) return -1;
    // The row is the one before the first that starts later: with m_rows {0, 3, 7}, event 5 stops
    // at 7 and gives row 1. A row hidden by the filter gives -1 below.
    const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), quint32(event));
    if (after == m_rows.begin()) return -1;
    const quint32 full = quint32(after - m_rows.begin() - 1);
    if (!m_filtering) return int(full);
    const auto shown = std::lower_bound(m_shown.begin(), m_shown.end(), full);
    return shown != m_shown.end() && *shown == full ? int(shown - m_shown.begin()) : -1;
}

int TimelineModel::rowOfByte(qint64 position, qint64 time) const {
    if (!m_source) return -1;
    const auto event = m_source->eventOfByte(position);
    const auto info = event ? m_source->event(*event) : std::nullopt;
    // The position alone is not enough: the burst found there must also have the caller's time, or
    // an unrelated row would be returned.
    if (!info || burstTimeOf(*info) != time) return -1;
    return rowOfEvent(*event);
}

bool TimelineModel::reaches(qint64 position) const {
    const auto event = m_source ? m_source->eventOfByte(position) : std::nullopt;
    // False both for a byte the source does not know and for one whose event refresh() has not
    // counted yet.
    return event && *event < m_counted;
}

qint64 TimelineModel::indexBytes() const {
    // Capacity rather than size, since append() reserves ahead.
    return qint64((m_rows.capacity() + m_shown.capacity()) * sizeof(quint32));
}

} // namespace timeline
