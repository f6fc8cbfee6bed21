#include "timeline/timelinecommands.h"

#include "hexview/hexdocument.h"
#include "timeline/timelinepanel.h"

#include <QDockWidget>
#include <QKeySequence>
#include <QScopedValueRollback>
#include <QTableView>

namespace timeline {

TimelineCommands::TimelineCommands(HexDocument& incoming, ShellContext context)
    : m_incoming(incoming)
    , m_context(std::move(context)) {
    m_dock = new QDockWidget(QStringLiteral("Timeline"), m_context.dialogParent);
    m_dock->setObjectName(QStringLiteral("dockTimeline"));
    m_dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    m_panel = new TimelinePanel(m_dock);
    m_dock->setWidget(m_panel);
    m_panel->model().setDisplay(&m_incoming.display());
    m_panel->model().setDocument(&m_incoming);
    connect(&m_incoming, &HexDocument::layoutChanged, m_panel, [panel = m_panel](HexLayoutChanges what) {
        if (what & (HexLayoutChange::Translation | HexLayoutChange::MaskChar))
            panel->model().displayChanged();
    });
    connect(m_panel, &TimelinePanel::burstClicked, this, &TimelineCommands::selectBurst);
    connect(&m_incoming, &HexDocument::caretChanged, this, &TimelineCommands::markCaret);
    connect(&m_panel->model(), &QAbstractItemModel::modelReset, this, &TimelineCommands::markCaret);
    // The document may have the bytes before their row reaches the panel.
    connect(m_panel, &TimelinePanel::refreshed, this, &TimelineCommands::markCaret);
    // An edit may take a row's bytes out of the document or put them back: the rows in view
    // show it. Received bytes only add to the end, where no row's bytes were.
    connect(&m_incoming, &HexDocument::dataChanged, this, [this](const HexChange& change) {
        const bool appended =
            change.removed == 0 && change.position + change.inserted == m_incoming.dataLength();
        if (!appended && m_dock->isVisible()) m_panel->view().viewport()->update();
    });
}

TimelineCommands::~TimelineCommands() = default;

QList<Command> TimelineCommands::commands() {
    Command timeline{"acViewTimeline",
                     "View",
                     QStringLiteral("Timeline"),
                     QStringLiteral("Show or hide the timeline of the line's events"),
                     QStringLiteral("Ctrl+T"),
                     CommandImage::None,
                     [this] { acViewTimelineExecute(); },
                     [this] { return CommandState(true, !m_dock->isHidden()); }};
    timeline.checkable = true;
    return {timeline};
}

void TimelineCommands::setSource(const capture::CaptureSource* source) {
    m_panel->setSource(source);
}

void TimelineCommands::refresh() {
    m_panel->requestRefresh();
}

bool TimelineCommands::takesKey(const QWidget* focus, const QKeySequence& key) const {
    const bool own = key == QKeySequence(QKeySequence::Copy) || key == QKeySequence(QKeySequence::SelectAll);
    return own && focus && (focus == m_panel || m_panel->isAncestorOf(focus));
}

bool TimelineCommands::ownsPart(const QObject* object) const {
    for (; object; object = object->parent())
        if (object == m_panel) return true;
    return false;
}

void TimelineCommands::acViewTimelineExecute() {
    m_dock->setVisible(m_dock->isHidden());
}

void TimelineCommands::selectBurst(qint64 offset, qint64 end) {
    if (end <= offset) return;
    {
        // The clicked row is the mark already, and the rows the user selected stay.
        const QScopedValueRollback selecting(m_selecting, true);
        m_incoming.setCaretAndSelection(offset, end - 1);
    }
    // The incoming view shows what was clicked here, not the newest bytes.
    m_incoming.follow().setFollowing(false);
}

void TimelineCommands::markCaret() {
    if (m_selecting) return;
    const qint64 caret = m_incoming.caretPosition();
    const auto origin = m_incoming.originOf(caret);
    const auto burst = m_incoming.arrivalTimes().lookup(caret);
    const TimelineModel& model = m_panel->model();
    // Bytes whose row the panel has still to read keep the mark where it is until it does.
    if (origin && burst && !model.reaches(*origin)) return;
    m_panel->markRow(origin && burst ? model.rowOfByte(*origin, burst->time) : -1);
}

} // namespace timeline
