#include "serial/capturejournal.h"

#include "comport/readbursts.h"

#include "comport/comport.h"
#include "core/userinterface.h"
#include "hexview/hexdocument.h"
#include "serial/receivedappend.h"
#include "capture/journalorphan.h"

#include <QDateTime>
#include <QLockFile>

#include <exception>

namespace {

QString localTime(qint64 microseconds) {
    return QDateTime::fromMSecsSinceEpoch(microseconds / 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Recovered bytes go into the document in steps of this size, so only one step is held twice.
constexpr qint64 RecoveryPiece = qint64(4) << 20;

} // namespace

bool appendJournalBytes(HexDocument& document, const QString& path, const journal::Content& content,
                        const std::function<void(const char*, qint64, const journal::Run&)>& copy,
                        qint64 origin) {
    QByteArray buffer;
    buffer.reserve(RecoveryPiece);
    std::vector<ReceivedBurst> bursts;
    HexArrivalTimes::Slice scratch;
    std::size_t run = 0;
    qint64 usedOfRun = 0;
    std::size_t burstRun = std::size_t(-1); // the run the last burst belongs to
    const auto flush = [&] {
        if (buffer.isEmpty()) return;
        appendReceivedReads(document, buffer.constData(), buffer.size(), bursts, scratch, origin);
        origin = HexArrivalTimes::advanced(origin, buffer.size());
        buffer.resize(0);
        bursts.clear();
        burstRun = std::size_t(-1);
    };
    const bool whole = journal::streamBytes(path, content, [&](const char* data, qint64 n) {
        while (n > 0 && run < content.runs.size()) {
            const journal::Run& r = content.runs[run];
            const qint64 part = std::min({n, r.length - usedOfRun, RecoveryPiece - qint64(buffer.size())});
            if (copy) {
                journal::Run piece = r;
                piece.length = part;
                piece.startsBurst = r.startsBurst && usedOfRun == 0;
                copy(data, part, piece);
            }
            buffer.append(data, part);
            if (burstRun == run)
                bursts.back().length += part;
            else
                bursts.push_back({part, r.first, r.last});
            burstRun = run;
            usedOfRun += part;
            data += part;
            n -= part;
            if (usedOfRun == r.length) {
                ++run;
                usedOfRun = 0;
            }
            if (buffer.size() >= RecoveryPiece) flush();
        }
    });
    flush();
    return whole;
}

CaptureJournal::CaptureJournal(TComPort& cp, HexDocument& document, QString folder, QObject* parent)
    : QObject(parent)
    , m_cp(cp)
    , m_document(document)
    , m_folder(std::move(folder)) {
    // Called with the journal's lock held, on whichever thread failed: only a note goes out.
    m_journal.onFailure = [this](const QString& reason) {
        // Queued with this object as context, so Qt drops the call if the object is gone by then,
        // and the message is never shown under the lock.
        QMetaObject::invokeMethod(this, [this, reason] { reportFailure(reason); }, Qt::QueuedConnection);
    };
    connect(&m_document, &HexDocument::becameSafe, this, &CaptureJournal::onBecameSafe);
    m_cp.setReceiveSink(this);
}

CaptureJournal::~CaptureJournal() {
    // The port must outlive this object and may not keep a pointer to it.
    m_cp.setReceiveSink(nullptr);
}

QString CaptureJournal::journalPath() const {
    return m_journal.isOpen() ? m_journal.path() : QString();
}

void CaptureJournal::portOpened(const QString& location, qint64 time) {
    // Tried once: later connections go on in the same journal, and a failed attempt is not
    // repeated.
    if (!m_journal.isOpen() && !m_triedToCreate) {
        m_triedToCreate = true;
        QString error;
        if (!m_journal.create(m_folder, m_base, &error)) reportFailure(error);
    }
    // Nothing runs on the reader thread yet, so this is where the port's bytes start.
    m_connectionOrigin = m_journal.position();
    m_journal.notePort(location, time);
}

void CaptureJournal::received(const char* data, qint64 count, qint64 time, bool startsBurst) {
    const std::lock_guard guard(m_writing);
    m_journal.append(data, count, time, startsBurst);
}

void CaptureJournal::recordEvent(capture::Kind kind, quint8 flags, qint64 time, const QByteArray& payload) {
    const std::lock_guard guard(m_writing);
    m_journal.appendEvent(kind, flags, time, payload);
}

// The journal can be ahead of the document. With an origin of 1000 and 200 bytes taken this is
// 1200, even if the journal already ends at 1500.
qint64 CaptureJournal::documentPosition() const {
    return m_cp.connected() ? m_connectionOrigin + m_cp.takenCount() : m_journal.position();
}

void CaptureJournal::restartKeeping(qint64 unsafeTail) {
    // Every event comes from this thread, so those written so far are older than this moment;
    // with no byte pending they are part of what was made safe.
    const std::lock_guard guard(m_writing);
    m_journal.restart(m_base, documentPosition() - unsafeTail, true);
}

void CaptureJournal::onBecameSafe(qint64 length) {
    // The load inside offerRecovery signals this too, and a restart then would interfere with the
    // recovery.
    if (m_recovering) return;
    m_base = m_document.hasFile() ? journal::Base::ofFile(m_document.documentName()) : journal::Base{};
    // Bytes that came in during the load or save follow the safe part and are not in the file.
    restartKeeping(m_document.dataLength() - length);
}

void CaptureJournal::documentCleared() {
    m_base = {};
    // No tail of the document is kept, but bytes the document has not taken yet lie beyond its
    // position and stay.
    restartKeeping(0);
}

void CaptureJournal::end() {
    m_journal.remove();
}

void CaptureJournal::reportFailure(const QString& reason) {
    // One message is enough, as later writes may fail for the same reason.
    if (m_failureReported) return;
    m_failureReported = true;
    UserInterface::instance().showError(
        QStringLiteral("The receive journal cannot be written (%1). Reception goes on, but what is received "
                       "is kept only in memory from now on and is no longer protected against a crash of "
                       "the program.")
            .arg(reason));
}

QString CaptureJournal::recoveryQuestion(const journal::Content& content, bool baseValid,
                                         const QString& journalPath) const {
    const qint64 events = qint64(content.events.size());
    QString text;
    if (content.byteCount == 0 && events > 0)
        text = QStringLiteral("The program ended without saving a capture: it holds line events only, %1 of "
                              "them, and no byte received")
                   .arg(events);
    else
        text = QStringLiteral("The program ended without saving a capture: %1 bytes received")
                   .arg(content.byteCount);
    if (!content.port.isEmpty())
        text += QStringLiteral(" %1 %2").arg(events > 0 && content.byteCount == 0 ? QStringLiteral("on")
                                                                                  : QStringLiteral("from"),
                                             content.port);
    if (!content.runs.empty() || events > 0)
        text += QStringLiteral(" between %1 and %2")
                    .arg(localTime(content.firstTime()), localTime(content.lastTime()));
    text += QLatin1Char('.');
    if (content.byteCount > 0 && events > 0)
        text += QStringLiteral(" With them are %1 other line events (sent blocks, port and line changes).")
                    .arg(events);
    if (content.recordsPastDamage)
        text +=
            QStringLiteral("\nThe journal is damaged after its first %1 bytes: the %2 bytes from there on "
                           "cannot be read and are not recovered. Yes and Cancel keep them in the file, "
                           "with Yes as %3.")
                .arg(content.validLength)
                .arg(content.unreadBytes())
                .arg(JournalOrphan::damagedName(journalPath));
    if (content.base.isSet()) {
        if (baseValid)
            text += QStringLiteral("\nThey follow the data of %1, as they did then.").arg(content.base.fileName);
        else
            text += QStringLiteral("\nThey followed the data of %1, which has changed since; they are recovered "
                                   "on their own.")
                        .arg(content.base.fileName);
    }
    text += QStringLiteral(
        "\nEdits made to the data in that run are not part of the recovery; every received "
        "byte and line event is.\n\nRecover the capture? Yes opens it as a new unsaved document, No deletes "
        "it, Cancel keeps it for the next start.");
    return text;
}

void CaptureJournal::offerRecovery() {
    if (m_journal.isOpen()) return;
    std::optional<JournalOrphan> orphan = takeJournalOrphan(m_folder);
    if (!orphan) return;
    const journal::Content& content = orphan->content;
    bool baseValid = content.base.isSet() && journal::Base::ofFile(content.base.fileName) == content.base;
    switch (UserInterface::instance().askYesNoCancel(recoveryQuestion(content, baseValid, orphan->path))) {
    case UserInterface::Answer::Yes:
        break;
    case UserInterface::Answer::No:
        orphan->discard();
        return;
    case UserInterface::Answer::Cancel:
        return;
    }

    m_recovering = true;
    try {
        if (baseValid) m_document.loadFromFile(content.base.fileName);
    } catch (...) {
        baseValid = false;
    }
    if (!baseValid) m_document.newDocument();
    m_recovering = false;
    // The document began anew above, and with it the line's record: it takes the recovered
    // one, whose stream starts with the recovered bytes. Without it they have no place in the
    // stream the port starts now.
    const qint64 origin =
        recoverRecord && recoverRecord(orphan->path, content) ? 0 : HexArrivalTimes::NoOrigin;
    m_base = baseValid ? content.base : journal::Base{};
    m_triedToCreate = true;
    QString error;
    // A whole journal of this version goes on as this run's; any other gets a new one that the
    // recovered bytes are copied into, and it leaves the way of later starts.
    if (content.version == journal::Version && !content.recordsPastDamage) {
        appendJournalBytes(m_document, orphan->path, content, {}, origin);
        if (!m_journal.adopt(orphan->path, std::move(orphan->lock), content, &error)) {
            reportFailure(error);
            return;
        }
        if (!baseValid) m_journal.restart(m_base, content.streamEnd - content.byteCount);
        return;
    }
    const bool created = m_journal.create(m_folder, m_base, &error);
    if (!created) reportFailure(error);
    appendJournalBytes(m_document, orphan->path, content, {}, origin);
    if (!created) return; // the old journal stays: it still protects the recovered bytes
    // The kept bytes and events go over in the order they were written, so each event keeps
    // its place among the bytes.
    const std::unique_ptr<journal::FileSource> source = journal::FileSource::open(orphan->path);
    const bool copied =
        source && journal::forEachKept(
                      *source, content,
                      [this](const char* data, const journal::Run& run) {
                          m_journal.appendRun(data, run.length, run.first, run.last, run.startsBurst);
                      },
                      [this](const journal::Event& e, const char* payload) {
                          m_journal.appendEvent(e.kind, e.flags, e.time, QByteArray(payload, e.length));
                      });
    // Those events told of a port of the run that died; none is open in this one.
    m_journal.forgetLineState();
    m_journal.sync();
    if (!copied) return; // the old journal stays: the new one lacks some of it
    if (content.recordsPastDamage)
        orphan->keepAside();
    else
        orphan->discard();
}
