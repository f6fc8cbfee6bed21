#pragma once
// The bytes of a document with what follows them: change marks, arrival times and the undo
// history. Two entry points write them. Edits: one writer (apply) changes all four together
// from an edit description; every edit, undo and redo passes through it. Resets: whole-model
// writes that are no edit and leave no step (clear, adoptLoaded, the table editor's marks,
// clearUndo, setMaxUndo and the Replace All times pass). Both end with the same invariant
// checks (debug builds). Knows nothing of the caret or of views: an undo step carries the
// view state its owner hands in and gets back, so views may share one model, each with a
// caret of its own.

#include "hexview/hexarrivaltimes.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexchange.h"
#include "hexview/hexchangemarks.h"
#include "hexview/hexedit.h"
#include "hexview/hexundo.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

class HexByteModel {
public:
    static constexpr qint64 DefaultMaxUndo = 1048576;

    HexByteModel();
    ~HexByteModel();
    HexByteModel(const HexByteModel&) = delete;
    HexByteModel& operator=(const HexByteModel&) = delete;

    qint64 length() const { return m_store->size(); }
    uint8_t at(qint64 index) const { return m_store->at(index); }
    void read(void* dest, qint64 index, qint64 count) const;
    QByteArray bytes(qint64 index, qint64 count) const; // clamped to the data
    const HexByteStore& store() const { return *m_store; }
    const HexChangeMarks& marks() const { return *m_marks; }
    const HexArrivalTimes& times() const { return *m_times; }

    // What `edit` will change, told before it is applied.
    HexChange changeOf(const HexEdit& edit) const;
    // The writer: applies `edit` to bytes, marks and times and returns the edit that takes
    // it back (with the old bytes only when `keepOldBytes`).
    HexEdit apply(const HexEdit& edit, bool keepOldBytes);
    // The same into `back`, which must be a fresh edit and not `edit` itself.
    void apply(const HexEdit& edit, bool keepOldBytes, HexEdit& back);
    // A new edit: applied and recorded as one undo step that restores `before`.
    HexChange record(const HexEdit& edit, const QString& description, const HexViewState& before);

    // A step taken back or made again: what changed and the view state to restore.
    struct Replay {
        HexChange change;
        HexViewState state;
    };
    bool canUndo() const { return m_undo->canUndo(); }
    bool canRedo() const { return m_undo->canRedo(); }
    QString undoDescription() const; // "No Undo" when there is nothing to undo
    // `now` is the state a redo returns to.
    std::optional<Replay> undo(const HexViewState& now);
    std::optional<Replay> redo();
    qint64 undoAccountedBytes() const { return m_undo->accountedBytes(); }
    int undoStepCount() const { return m_undo->stepCount(); }
    qint64 maxUndo() const { return m_maxUndo; }

    // ---- resets: the second entry point
    // Drops the oldest steps down to the new bound (the newest stays).
    void setMaxUndo(qint64 bytes);
    void clearUndo();
    // The table editor's own marks; no undo.
    void setMarked(qint64 index, bool marked);
    void clearMarks();
    // Empties everything, the history too.
    void clear();
    // A loaded file: `loaded` takes the place of the bytes, which follow it (received while
    // loading: they keep their times and are marked), the file's bytes timed by `fileTimes`
    // or untimed. The history goes.
    void adoptLoaded(std::unique_ptr<HexByteStore> loaded,
                     const std::optional<HexArrivalTimes::Slice>& fileTimes);
    // Replace All: edits applied with timesFrom from here on (rising old positions, each
    // `oldLength` bytes made `newLength`) leave the times as they are and read the ones they
    // take out as the record holds them; finishTimesOfEvery() then moves the times of them
    // all in one pass. Until then the times still cover the bytes as they were.
    void beginTimesOfEvery(qint64 oldLength, qint64 newLength);
    void finishTimesOfEvery();

private:
    // What every entry point leaves: times over every byte (but mid-pass), marks inside the
    // data, the history within its bound but for its newest step. Debug builds only.
    void checkInvariants() const;
    void checkFacts() const; // the same but for the history
    HexArrivalTimes::Slice exchangeTimes(qint64 pos, qint64 removed, qint64 inserted,
                                       HexArrivalTimes::SliceView times);
    void shiftNibbles(qint64 pos, bool highNibble, bool insert);

    std::unique_ptr<HexByteStore> m_store;
    std::unique_ptr<HexUndoStack> m_undo;
    std::unique_ptr<HexChangeMarks> m_marks;
    std::unique_ptr<HexArrivalTimes> m_times;
    qint64 m_maxUndo;
    std::optional<HexArrivalTimes::EveryReplacement> m_timesOfEvery;
};
