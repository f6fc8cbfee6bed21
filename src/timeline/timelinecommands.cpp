#include "timeline/timelinecommands.h"

#include "hexview/hexdocument.h"
#include "timeline/timelinepanel.h"

#include <QDockWidget>
#include <QKeySequence>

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
    connect(&m_incoming, &HexDocument::layoutChanged, m_panel, [panel = m_panel](HexLayoutChanges what) {
        if (what & (HexLayoutChange::Translation | HexLayoutChange::MaskChar))
            panel->model().displayChanged();
    });
    connect(m_panel, &TimelinePanel::burstClicked, this, &TimelineCommands::selectBurst);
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
    m_panel->refresh();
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

void TimelineCommands::selectBurst(qint64 position, qint64 length) {
    const qint64 first = position - m_recordStart;
    const qint64 size = m_incoming.dataLength();
    // Bytes the document no longer holds cannot be shown; what is left of the burst is.
    if (length <= 0 || first < 0 || first >= size) return;
    const qint64 last = std::min(first + length, size) - 1;
    m_incoming.setCaretAndSelection(first, last);
    // The incoming view shows what was clicked here, not the newest bytes.
    m_incoming.follow().setFollowing(false);
}

} // namespace timeline
