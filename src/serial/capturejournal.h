#pragma once
// CaptureJournal: keeps what the port received since the incoming document was last safe
// (New, Open, Clear All, a successful Save) in a capture journal, with every other event of
// the line's record, so a crash loses none of it, and offers at start-up what a run that died
// left behind. The journal is made when the port first opens and removed at a normal end.
//
// The bytes are written on the port's reader thread as each read returns, the events on the
// GUI thread as the record takes them. The writer is whole per call; a lock here keeps one
// read's bytes (several records when long) and an event apart, and is held no longer than
// the write. A queue of events for the reader thread would need a thread of its own while
// the port is closed, when events still come (closed, lost).

#include "comport/receivesink.h"
#include "hexview/hexarrivaltimes.h"
#include "capture/journalformat.h"
#include "capture/journalwriter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

class HexDocument;
class TComPort;

// Appends the bytes `content` keeps in the journal at `path` to `document` with their
// arrival times, a few MiB at a time, and hands each piece with its run to `copy` when given.
// The first byte gets stream position `origin` (or none), the others
// follow on. False when the file no longer gives them all.
bool appendJournalBytes(HexDocument& document, const QString& path, const journal::Content& content,
                        const std::function<void(const char*, qint64, const journal::Run&)>& copy = {},
                        qint64 origin = HexArrivalTimes::NoOrigin);

class CaptureJournal : public QObject, public ReceiveSink {
    Q_OBJECT
public:
    // Journals live in `folder`; the port hands its reads to this object from now on.
    CaptureJournal(TComPort& cp, HexDocument& document, QString folder, QObject* parent = nullptr);
    ~CaptureJournal() override;

    // Start-up: one question about a journal a run that is gone left behind. Yes opens its
    // bytes as a new, unsaved document; No deletes the journal; Cancel keeps it for later.
    void offerRecovery();
    // The close query let the window close: nothing received needs keeping any more.
    void end();
    // "Clear All" emptied the document.
    void documentCleared();

    // The journal being written; empty before the port first opened and after end().
    QString journalPath() const;

    // GUI thread: an event other than received bytes that the line's record took, at the
    // stream position the journal's bytes reached.
    void recordEvent(capture::Kind kind, quint8 flags, qint64 time, const QByteArray& payload);
    // Yes to the start-up question: the line's record takes what the journal at `path` kept
    // (`content`), after the document was begun anew and before the journal goes on. True
    // when it did: the recovered bytes then have their places in its stream.
    std::function<bool(const QString& path, const journal::Content& content)> recoverRecord;

    void portOpened(const QString& location, qint64 time) override;
    void received(const char* data, qint64 count, qint64 time, bool startsBurst) override;

private:
    void onBecameSafe(qint64 length);
    void restartKeeping(qint64 unsafeTail);
    // Stream position the document's next byte from the port will have.
    qint64 documentPosition() const;
    void reportFailure(const QString& reason);
    QString recoveryQuestion(const journal::Content& content, bool baseValid,
                             const QString& journalPath) const;

    std::mutex m_writing; // see above
    TComPort& m_cp;
    HexDocument& m_document;
    QString m_folder;
    JournalWriter m_journal;
    journal::Base m_base;          // what the document matched when it was last safe
    qint64 m_connectionOrigin = 0; // stream position when the port last opened
    bool m_recovering = false;
    bool m_triedToCreate = false;
    bool m_failureReported = false;
};
