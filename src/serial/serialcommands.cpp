#include "serial/serialcommands.h"

#include "comport/comport.h"
#include "hexview/hexdocument.h"
#include "serial/capturejournal.h"
#include "serial/linerecord.h"
#include "serial/seriallink.h"
#include "capture/journalcapture.h"

#include <QMetaObject>

// Hands the line monitor's reports, which come from the monitor's and the reader's threads,
// to the GUI thread, the record's one writer.
class SerialCommands::LineEvents : public LineSink {
public:
    explicit LineEvents(SerialCommands& owner)
        : m_owner(owner) {}

    // Said by the link itself right after the port opened, where it belongs in the record.
    void lineStateUnknown(qint64, quint64) override {}
    void lineChanged(quint8 before, quint8 after, qint64 time, quint64) override {
        post([this, before, after, time] { m_owner.recordLineState(before, after, time); });
    }
    void lineErrors(const LineErrorCounts& moved, qint64 time, quint64) override {
        const capture::LineErrors errors{moved.breaks, moved.framing, moved.parity, moved.overrun,
                                         moved.bufferOverrun};
        post([this, errors, time] { m_owner.recordLineErrors(errors, time); });
    }

private:
    template <typename F> void post(F&& record) {
        QMetaObject::invokeMethod(&m_owner, std::forward<F>(record), Qt::QueuedConnection);
    }
    SerialCommands& m_owner;
};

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
    // An Open that found the record saved with the bytes goes on with it.
    connect(&incoming, &HexDocument::savedRecordLoaded, link,
            [link, &incoming] { link->continueRecord(incoming.takeSavedRecord()); });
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
    m_lineEvents = std::make_unique<LineEvents>(*this);
    port.setLineSink(m_lineEvents.get());
    if (journal.wanted) {
        m_journal = std::make_unique<CaptureJournal>(port, incoming, std::move(journal.folder));
        QObject::connect(m_link.get(), &SerialLink::incomingCleared, m_journal.get(),
                         &CaptureJournal::documentCleared);
        CaptureJournal* j = m_journal.get();
        m_record->setObserver([j](const capture::EventInfo& e, const QByteArray& payload) {
            j->recordEvent(e.kind, e.flags, e.time, payload);
        });
        j->recoverRecord = [this](const QString& path, const journal::Content& content) {
            std::unique_ptr<capture::CaptureLog> log =
                journal::toCaptureLog(path, content, m_record->logClock());
            if (!log) return false;
            const qint64 bytes = log->receivedBytes();
            m_record->adopt(std::move(log));
            // The port's bytes go on after the recovered ones in the record's stream.
            m_link->continueStream(bytes);
            return true;
        };
    }
}

SerialCommands::~SerialCommands() {
    m_port.setLineSink(nullptr);
    m_record->setObserver({});
    m_journal.reset();
    m_link.reset();
    m_record.reset();
}

const capture::CaptureSource* SerialCommands::record() const {
    return &m_record->log();
}

void SerialCommands::recordLineState(quint8 before, quint8 after, std::optional<qint64> time) {
    // What the line delivered before the change is in the record before it.
    m_link->takeWaitingBytes();
    m_record->lineState(before, after, time);
}

void SerialCommands::recordLineErrors(const capture::LineErrors& moved, std::optional<qint64> time) {
    m_link->takeWaitingBytes();
    m_record->lineErrors(moved, time);
}

void SerialCommands::recordLineStateUnknown(std::optional<qint64> time) {
    m_record->lineStateUnknown(time);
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
