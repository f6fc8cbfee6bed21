#pragma once
// The serial subsystem: the link on the window's port with its three buttons (Open/Close,
// "Clear All", "Senden") and the capture journal that keeps what the port received. The
// buttons are commands of their own, outside the command table; the shell binds its buttons
// to them and calls the start-up, close query and end routines at their moments.

#include "core/command.h"

#include <QString>
#include <memory>

class CaptureJournal;
class HexDocument;
class SerialLink;
class TComPort;

struct SerialJournalOptions {
    QString folder;     // where capture journals live
    bool wanted = true; // off only to measure what the journal costs
};

class SerialCommands {
public:
    SerialCommands(TComPort& port, HexDocument& incoming, HexDocument& outgoing, SerialJournalOptions journal,
                   ShellContext context);
    ~SerialCommands();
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

private:
    ShellContext m_context;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<CaptureJournal> m_journal; // after the link: it goes first
    // What the Open button offers: "Close" while true. Follows what the link reports, which is
    // not always the port's state (a failed reopening after a Port change keeps "Close").
    bool m_portOpen = false;
    QString m_awaitedDevice;
};
