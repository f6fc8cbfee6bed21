#pragma once
// The timeline subsystem: the "Timeline" dock with its panel over the line's record, the
// View > Timeline command, and the selection of a clicked burst's bytes in the incoming view.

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
    // The document offset of the record's first byte: both begin together (Clear All, New
    // and Open start both afresh), so the offset of a received byte is its stream position
    // less this.
    void setRecordStart(qint64 offset) { m_recordStart = offset; }
    // Whether a key pressed in `focus` is the panel's own rather than a command's.
    bool takesKey(const QWidget* focus, const QKeySequence& key) const;
    // Whether `object` is the panel or one of its parts (not the dock around it).
    bool ownsPart(const QObject* object) const;

    void acViewTimelineExecute();

public slots:
    // New events: reads the record's count again.
    void refresh();

private:
    void selectBurst(qint64 position, qint64 length);

    HexDocument& m_incoming;
    ShellContext m_context;
    QDockWidget* m_dock = nullptr;
    TimelinePanel* m_panel = nullptr;
    qint64 m_recordStart = 0;
};

} // namespace timeline
