#pragma once
// The timeline subsystem: the "Timeline" dock with its panel over the line's record, the
// View > Timeline command, the selection of a clicked burst's bytes in the incoming view, and
// the mark of the row its caret is in.

#include "core/command.h"

#include <QList>
#include <QObject>

class HexDocument;
class QDockWidget;
class QKeySequence;

namespace capture {
class CaptureSource;
}

namespace timeline {

class TimelinePanel;

class TimelineCommands : public QObject {
    Q_OBJECT
public:
    TimelineCommands(HexDocument& incoming, ShellContext context);
    ~TimelineCommands() override;

    // "acViewTimeline".
    QList<Command> commands();
    // The dock the shell places; its parent is the context's dialog parent.
    QDockWidget& dock() const { return *m_dock; }
    TimelinePanel& panel() const { return *m_panel; }

    // The record shown; rows are read again from its start.
    void setSource(const capture::CaptureSource* source);
    // Whether a key pressed in `focus` is the panel's own rather than a command's.
    bool takesKey(const QWidget* focus, const QKeySequence& key) const;
    // Whether `object` is the panel or one of its parts (not the dock around it).
    bool ownsPart(const QObject* object) const;

    void acViewTimelineExecute();

public slots:
    // New events: reads the record's count again, at most once a frame.
    void refresh();

private:
    void selectBurst(qint64 offset, qint64 end);
    // Marks the row of the byte under the incoming view's caret.
    void markCaret();

    HexDocument& m_incoming;
    ShellContext m_context;
    QDockWidget* m_dock = nullptr;
    TimelinePanel* m_panel = nullptr;
    bool m_selecting = false;
};

} // namespace timeline
