#include "timeline/timelinemodel.h"

#include "capture/timeline.h"
#include "hexview/hexdisplaysettings.h"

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
    if (const int rows = rowCount()) emit dataChanged(index(0, Time), index(rows - 1, Time));
}

void TimelineModel::setShown(bool received, bool sent, bool events) {
    const std::array<bool, 3> kinds{received, sent, events};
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
        if (!info) break;
        // The reads after a burst's first, and the parts of a long write, go on in its row as
        // long as nothing came between: the rows of the export (capture::TimelineRows).
        const bool goesOn = read > 0 && info->kind == m_lastKind &&
                            ((info->kind == Kind::Received && !(info->flags & capture::flag::BurstStart)) ||
                             (info->kind == Kind::Sent && (info->flags & capture::flag::More)));
        if (!goesOn) added.push_back(quint32(read));
        m_lastKind = info->kind;
    }
    const qint64 grownTo = added.empty() ? read : qint64(added.front());
    if (grownTo > m_counted && !m_rows.empty()) {
        m_counted = grownTo;
        const qint64 last = qint64(m_rows.size()) - 1;
        if (!m_filtering || (!m_shown.empty() && m_shown.back() == quint32(last))) {
            const int row = rowCount() - 1;
            emit dataChanged(index(row, Length), index(row, Data));
        }
    }
    if (added.empty()) {
        m_counted = read;
        return;
    }

    std::vector<quint32> shown;
    if (m_filtering)
        for (std::size_t i = 0; i < added.size(); ++i) {
            const auto info = m_source->event(added[i]);
            if (info && m_shownKinds[std::size_t(rowKindOf(info->kind))])
                shown.push_back(quint32(m_rows.size() + i));
        }
    const int first = rowCount();
    const int inserted = m_filtering ? int(shown.size()) : int(added.size());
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
    row.end = std::size_t(fullRow) + 1 < m_rows.size() ? qint64(m_rows[std::size_t(fullRow) + 1]) : m_counted;
    row.info = m_source->event(row.first).value_or(capture::EventInfo{});
    return row;
}

qint64 TimelineModel::timeOfShown(int row) const {
    return m_source->event(m_rows[std::size_t(rowOfShown(row))]).value_or(capture::EventInfo{}).time;
}

const TimelineModel::Sent& TimelineModel::sentOf(qint64 event) const {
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
    QByteArray bytes(std::min(count, lengthOf(row)), Qt::Uninitialized);
    m_source->copyReceived(row.info.position, bytes.data(), bytes.size());
    return bytes;
}

QString TimelineModel::cellText(int shownRow, const Row& row, int column) const {
    const RowKind kind = rowKindOf(row.info.kind);
    switch (column) {
    case Time: {
        const QString full = timeText(row.info.time, true, m_zone);
        if (shownRow == 0) return full;
        // The date where it is not the row above's.
        const QString above = timeText(timeOfShown(shownRow - 1), true, m_zone);
        return QStringView(above).left(10) == QStringView(full).left(10) ? full.mid(11) : full;
    }
    case Delta:
        return shownRow > 0 ? deltaText(row.info.time - timeOfShown(shownRow - 1)) : QString();
    case Dir:
        return dirText(row.info.kind);
    case Length:
        return kind == RowKind::Event ? QString() : QString::number(lengthOf(row));
    case Data:
        if (kind == RowKind::Event) return {};
        return dataText(firstBytes(row, DataBytes), lengthOf(row), m_display ? *m_display : defaultDisplay());
    case Note:
        return noteOf(row);
    }
    return {};
}

qint64 TimelineModel::recordRow(int shownRow) const {
    return rowOfShown(shownRow);
}

QString TimelineModel::toolTip(int shownRow) const {
    const Row row = rowAt(rowOfShown(shownRow));
    switch (rowKindOf(row.info.kind)) {
    case RowKind::Received:
        return {};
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
    if (!m_source || !index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Length || index.column() == Delta
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) return toolTip(index.row());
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

qint64 TimelineModel::indexBytes() const {
    return qint64((m_rows.capacity() + m_shown.capacity()) * sizeof(quint32));
}

} // namespace timeline
