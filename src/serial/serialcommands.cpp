#include "serial/serialcommands.h"

#include "comport/comport.h"
#include "hexview/hexdocument.h"
#include "serial/capturejournal.h"
#include "serial/linerecord.h"
#include "serial/seriallink.h"

SerialCommands::SerialCommands(TComPort& port, HexDocument& incoming, HexDocument& outgoing,
                               SerialJournalOptions journal, ShellContext context)
    : m_context(std::move(context))
    , m_record(std::make_unique<LineRecord>())
    , m_link(std::make_unique<SerialLink>(port, incoming, outgoing))
    , m_port(port) {
    m_link->setRecord(m_record.get());
    connect(m_record.get(), &LineRecord::replaced, this, &SerialCommands::recordReplaced);
    connect(m_record.get(), &LineRecord::grew, this, &SerialCommands::recordGrew);
    // A user who clears the view, or puts other data in it, clears its timeline.
    SerialLink* link = m_link.get();
    connect(link, &SerialLink::incomingCleared, link, &SerialLink::startNewRecord);
    connect(&incoming, &HexDocument::replaced, link, &SerialLink::startNewRecord);
    const auto refresh = [this] {
        if (m_context.refreshButtons) m_context.refreshButtons();
    };
    QObject::connect(m_link.get(), &SerialLink::portOpenChanged, m_link.get(), [this, refresh](bool open) {
        m_portOpen = open;
        refresh();
    });
    QObject::connect(m_link.get(), &SerialLink::awaitedDeviceChanged, m_link.get(),
                     [this, refresh](const QString& device) {
                         m_awaitedDevice = device;
                         refresh();
                     });
    if (journal.wanted) {
        m_journal = std::make_unique<CaptureJournal>(port, incoming, std::move(journal.folder));
        QObject::connect(m_link.get(), &SerialLink::incomingCleared, m_journal.get(),
                         &CaptureJournal::documentCleared);
    }
}

SerialCommands::~SerialCommands() {
    m_journal.reset();
    m_link.reset();
    m_record.reset();
}

const capture::CaptureSource* SerialCommands::record() const {
    return &m_record->log();
}

void SerialCommands::recordLineState(quint8 before, quint8 after) {
    m_record->lineState(before, after);
}

void SerialCommands::recordLineErrors(const capture::LineErrors& moved) {
    m_record->lineErrors(moved);
}

void SerialCommands::recordLineStateUnknown() {
    m_record->lineStateUnknown();
}

void SerialCommands::setClock(const ArrivalClock& clock) {
    if (m_port.connected()) return;
    m_port.setClock(clock);
    m_record->setClock(clock);
}

QList<ButtonCommand> SerialCommands::buttonCommands() {
    SerialLink* link = m_link.get();
    return {
        {"Open_btn", QStringLiteral("Open"), [link] { link->Open_btnClick(); },
         [this] {
             // While a lost device is awaited, the button tells what it waits for and how to
             // stop it (the window caption tells it too).
             return ButtonState{m_portOpen ? QStringLiteral("Close") : QStringLiteral("Open"),
                                m_awaitedDevice.isEmpty()
                                    ? QString()
                                    : QStringLiteral("Waiting for %1 to come back to open it again; "
                                                     "press Open to stop waiting")
                                          .arg(m_awaitedDevice)};
         }},
        {"SpeedButton1", QStringLiteral("Clear All"), [link] { link->SpeedButton1Click(); }, {}},
        {"Button1", QStringLiteral("Senden"), [link] { link->Button1Click(); }, {}},
    };
}

void SerialCommands::offerRecovery() {
    if (m_journal) m_journal->offerRecovery();
}

void SerialCommands::closeQueryPortStep() {
    m_link->closeQueryPortStep();
}

void SerialCommands::endJournal() {
    if (m_journal) m_journal->end();
}
