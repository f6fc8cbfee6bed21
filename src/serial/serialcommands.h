#pragma once
// The serial subsystem: the link on the window's port with its three buttons (Open/Close,
// "Clear All", "Senden"), the line's record (what happened on the line, for views) and the
// capture journal that keeps what the port received. The buttons are commands of their own,
// outside the command table; the shell binds its buttons to them and calls the start-up,
// close query and end routines at their moments.

#include "capture/captureevent.h"
#include "core/arrivalclock.h"
#include "core/command.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CaptureJournal;
class HexDocument;
class LineRecord;
class SerialLink;
class TComPort;
namespace capture {
class CaptureSource;
}

struct SerialJournalOptions {
    QString folder;     // where capture journals live
    bool wanted = true; // off only to measure what the journal costs
};

class SerialCommands : public QObject {
    Q_OBJECT
public:
    SerialCommands(TComPort& port, HexDocument& incoming, HexDocument& outgoing, SerialJournalOptions journal,
                   ShellContext context);
    ~SerialCommands() override;
    SerialCommands(const SerialCommands&) = delete;
    SerialCommands& operator=(const SerialCommands&) = delete;

    // "Open_btn", "SpeedButton1", "Button1".
    QList<ButtonCommand> buttonCommands();

    // Start-up, once the window can carry the question: what a run that died left behind.
    void offerRecovery();
    // The close query's first step: stop waiting for a lost device, close the port.
    void closeQueryPortStep();
    // The close query let the window close: the journal is removed.
    void endJournal();

    SerialLink& link() const { return *m_link; }
    CaptureJournal* journal() const { return m_journal.get(); } // none when not wanted

    // The line's record since "Clear All", New or Open last began one; valid until
    // recordReplaced. Views read it on any thread; all appends happen on the GUI thread.
    const capture::CaptureSource* record() const;
    // What a monitor of the modem lines saw (GUI thread): CTS, DSR, DCD and RI bits before and
    // after a change, driver error counters that moved, a device that cannot tell its lines.
    // The port's line monitor reports here from its own threads; each report is recorded on
    // the GUI thread at the monitor's time, after the bytes the port had fetched by then.
    void recordLineState(quint8 before, quint8 after, std::optional<qint64> time = {});
    void recordLineErrors(const capture::LineErrors& moved, std::optional<qint64> time = {});
    void recordLineStateUnknown(std::optional<qint64> time = {});
    // While the port is closed: the clock of the reader's stamps and of the record's own
    // (tests set one of theirs).
    void setClock(const ArrivalClock& clock);

signals:
    // A new, empty record took the place of the last one, which is gone once this returns.
    void recordReplaced(const capture::CaptureSource* record);
    // The record has new events; at most once per pass of the event loop.
    void recordGrew();

private:
    class LineEvents;
    ShellContext m_context;
    std::unique_ptr<LineRecord> m_record; // before the link, which appends to it
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<CaptureJournal> m_journal; // after the link: it goes first
    // What the Open button offers: "Close" while true. Follows what the link reports, which is
    // not always the port's state (a failed reopening after a Port change keeps "Close").
    bool m_portOpen = false;
    QString m_awaitedDevice;
    TComPort& m_port;
    std::unique_ptr<LineEvents> m_lineEvents; // last: the port stops calling it first
};
