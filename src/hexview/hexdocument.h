#pragma once
// The byte document behind a hex view: data, layout settings, caret and selection in byte
// terms, undo/redo, changed marks, bookmarks, search, conversion, nibble edits and file
// load/save. Needs no window; the widget (hexeditor.h) renders it. Its bytes, marks, times
// and history are a HexByteModel that other readers may share (model()): a second view
// (hexsharedview.h) keeps a caret of its own and hears of changes through this document's
// signals.

#include "hexview/hexarrivaltimes.h"
#include "hexview/hexcaret.h"
#include "hexview/hexchange.h"
#include "hexview/hexdisplaysettings.h"
#include "hexview/hexeditingmodes.h"
#include "hexview/hexfileio.h"
#include "hexview/hexfollow.h"
#include "hexview/hexprogress.h"
#include "hexview/hexrowsource.h"
#include "hexview/hexsearch.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// Told the index of each replacement a replace loop made (the data length is the new one).
using HexReplaceProgress = std::function<void(qint64 index)>;

class HexByteModel;
class QFileSystemWatcher;
struct HexViewState;
struct HexUndoStep;
struct HexEdit;

class HexDocument final : public QObject, public HexRowSource {
    Q_OBJECT
public:
    static constexpr int FileChunk = HexFileIo::Chunk;

    explicit HexDocument(QObject* parent = nullptr);
    ~HexDocument() override;

    // ---- data
    qint64 dataLength() const override;
    uint8_t byteAt(qint64 index) const;
    // Copies count bytes from index into dest (the range must lie in the data).
    void readBytes(void* dest, qint64 index, qint64 count) const override;
    QByteArray bytes(qint64 index, qint64 count) const;
    QByteArray wholeData() const;
    // Contiguous bytes at index for fast reading: returns a pointer and sets *available to
    // how many bytes follow contiguously (at least 1 when index < dataLength()).
    const uint8_t* contiguous(qint64 index, qint64* available) const;
    // For a second reader of the same bytes: read only; every change to it is told by
    // dataChanged (and stateChanged(Marks) for marks outside an edit).
    const HexByteModel& model() const { return *m_model; }

    // ---- display settings
    const HexDisplaySettings& display() const override { return m_display; }
    // Takes over new settings: refuses Unicode mode for odd-sized data ("Cannot use unicode
    // mode with odd-sized files"), drops a selection the new unit would split, and tells the
    // view about what it shows differently (layoutChanged with a flag per changed setting,
    // nothing when no change shows; caretChanged when the unit changed).
    void setDisplay(const HexDisplaySettings& next);
    // Changes a copy of the settings through their checked setters, then takes it over; a
    // refused setting leaves the document as it was.
    template <class Change> void changeDisplay(Change&& change) {
        HexDisplaySettings next = m_display;
        change(next);
        setDisplay(next);
    }

    // ---- behaviour settings
    bool readOnlyView() const;
    void setReadOnlyView(bool on);
    bool insertModeSetting() const; // the InsertMode property as set
    void setInsertMode(bool on);
    bool isInsertMode() const override; // effective: setting on and inserting allowed
    bool allowInsertMode() const;
    void setAllowInsertMode(bool on);
    bool noSizeChange() const;
    void setNoSizeChange(bool on);
    qint64 maxUndo() const;
    void setMaxUndo(qint64 bytes);
    bool createBackup() const;
    void setCreateBackup(bool on);
    QString backupExtension() const;
    void setBackupExtension(const QString& ext);

    // ---- derived layout
    qint64 rowCount() const override;                        // data rows, plus the append row, at least 1
    int offsetWidth() const;                          // digits the gutter uses now
    QString offsetText(qint64 pos) const override;           // empty format: empty text
    QString offsetTextWithFallback(qint64 pos) const; // empty format: upper-case hex
    // Character shown for the UTF-16 code unit starting at an even index (Unicode mode).
    QChar displayedUnicodeChar(qint64 index) const;

    // ---- caret and selection
    const HexCaret& caret() const override { return m_caret; }
    qint64 caretPosition() const; // clamped to the data, 0 when empty
    // The last cell the caret may stand on: the end in insert mode, else the last byte.
    qint64 maxCaretCell() const;
    void setCaretInCharPane(bool on);
    // Moves the caret (clamped to the valid cells), removing the selection.
    void setCaret(qint64 cell, bool lowNibble = false);
    // Moves the caret keeping an anchored selection from `anchor` (widened to units); used by
    // Shift+keys and mouse drags. anchor == -1 removes the selection.
    void setCaretAndSelection(qint64 cell, qint64 anchor, bool lowNibble = false);
    void setSelectionStart(qint64 index); // "Invalid selection start"
    void setSelectionEnd(qint64 index);   // "Invalid selection end"
    void clearSelection();
    void selectAll();
    void moveCaret(qint64 offset, int origin); // origin 0 start, 1 caret, 2 last byte
    // Whether the view follows appended data (hexfollow.h): the view showing this document
    // keeps it, whoever appends received bytes asks it.
    HexFollow& follow() { return m_follow; }
    const HexFollow& follow() const { return m_follow; }

    // ---- edits; each records one undo step (empty undo text: the default description)
    // An append puts the caret on the first new byte and selects the new bytes; without
    // `moveCaret` the caret and the selection stay as they are.
    void appendBytes(const void* data, qint64 count, const QString& undoText = {}, bool moveCaret = true);
    // Received bytes: appended as appendBytes does, each run of `times` with its arrival time
    // and the stream position of its first byte (its length must be `count`; a shorter one
    // leaves the rest untimed).
    void appendReceived(const void* data, qint64 count, const HexArrivalTimes::Slice& times,
                        const QString& undoText = {}, bool moveCaret = true);
    void deleteSelection(const QString& undoText = {});                           // "Remove Data"
    void replaceSelection(const QByteArray& bytes, const QString& undoText = {}); // "Replace"
    void insertNibble(qint64 pos, bool highNibble, const QString& undoText = {}); // "Insert Nibble"
    void deleteNibble(qint64 pos, bool highNibble, const QString& undoText = {}); // "Delete Nibble"
    void convertRange(qint64 first, qint64 last, THexTranslationKind from, THexTranslationKind to,
                      const QString& undoText = {}); // "Convert"
    // Clipboard-level edits (the widget moves the bytes to and from the system clipboard).
    bool copyAvailable() const;
    bool cutAvailable() const;
    bool canPaste() const; // ReadOnlyView off (the clipboard test is the widget's)
    QByteArray selectedBytes() const;
    void cutSelection();                      // "Cut to Clipboard"
    void pasteBytes(const QByteArray& bytes); // "Paste from Clipboard"

    // ---- typing (keyboard); return false when the key is refused
    bool typeHexDigit(int digit);    // 0..15 at the caret, per insert/overwrite mode
    bool typeCharacter(char16_t ch); // character pane; the translation applies
    bool deleteKey();                // Delete: selection or byte under the caret
    bool backspaceKey();

    // ---- raw access for the table editor: no undo, no change marks of its own
    void setDataLength(qint64 length);
    void writeRaw(qint64 index, const void* data, qint64 count);
    bool isByteChanged(qint64 index) const; // drawn in the changed colours
    HexChangeMarks::Spans marks(qint64 first, qint64 count) const override;
    void setByteChanged(qint64 index, bool changed);

    // ---- arrival times of received bytes; follows every edit and undo
    const HexArrivalTimes& arrivalTimes() const;
    // The stream position of the received byte at `pos` in the line's record; none for a byte
    // that was not received or whose position is not known.
    std::optional<qint64> originOf(qint64 pos) const;
    // The offsets that still hold stream positions [first, first + count) of the burst that
    // began at `time` (HexArrivalTimes::held).
    std::optional<HexArrivalTimes::Held> heldStream(qint64 time, qint64 first, qint64 count) const;

    // ---- undo
    bool canUndo() const;
    bool canRedo() const;
    QString undoDescription() const; // "No Undo" when there is nothing to undo
    void undo();
    void redo();
    qint64 undoAccountedBytes() const; // recorded bytes plus per-step cost

    // ---- document state
    QString documentName() const; // "Untitled" for a new document
    bool hasFile() const;
    bool fileReadOnly() const;
    void setFileReadOnly(bool on); // true only; nothing clears it this way
    bool isChanged() const;        // modified, and data not empty or the file exists
    bool isModified() const { return m_modified; } // the flag as set by edits, undo and saves
    void setChanged(bool on);
    void newDocument();
    // With its capture file, a load restores the times of the saved bytes and keeps the line's
    // record saved with them until takeSavedRecord() (told by savedRecordLoaded).
    void loadFromFile(const QString& fileName);
    // A failure leaves the files and the document as they were. Returns a note when only the
    // record of the line could not be written beside the saved bytes (the save stands).
    QString saveToFile(const QString& fileName, bool adopt);
    QString save(); // "No Filename specified" without a file
    HexProgressHandler onProgress;
    // The line's record whose events a save writes beside the bytes (their origins are its
    // stream positions); none: only the times. The owner keeps it valid or sets the next.
    void setRecord(const capture::CaptureSource* record) { m_record = record; }
    // The record the last load found beside its file, once; none when there was none.
    std::unique_ptr<capture::CaptureLog> takeSavedRecord();

    // ---- bookmarks
    HexBookmark bookmark(int slot) const override;
    void setBookmark(int slot, qint64 position, bool inCharPane);
    void clearBookmark(int slot);
    QString bookmarksAsText() const;
    void bookmarksFromText(const QString& text); // "Invalid Bookmark Format"

    // ---- search
    HexPreparedSearch prepareSearch(const QByteArray& data, bool ignoreCase, bool isText) const;
    QByteArray prepareSearchBytes(const QByteArray& data, bool ignoreCase, bool isText) const;
    // First match starting at or after `first` that ends at or before `last`; -1 when none.
    qint64 findBytes(const HexPreparedSearch& search, qint64 first, qint64 last) const;
    // The same with a pattern as it stands, folded through the current translation.
    qint64 findBytes(const QByteArray& pattern, qint64 first, qint64 last, bool ignoreCase) const;

    // ---- replace
    // Replaces the first match at or after `start` (or, with `all`, every match from there on,
    // continuing behind each replacement), each as its own undo step "Replace" ("Remove Data"
    // when the replacement is empty). Exactly the matched bytes are replaced, also when a match
    // does not start on a unit boundary. The caret ends on the last replacement's first byte,
    // nothing selected. Returns the number of replacements.
    qint64 replaceMatches(const HexPreparedSearch& search, const QByteArray& replacement, qint64 start,
                          bool all, const HexReplaceProgress& progress = {});

signals:
    // The bytes changed as `change` tells (a Replace All: one change over every replacement);
    // marks and times of the bytes it names may have changed with them.
    void dataChanged(const HexChange& change);
    // What is shown differently: Rows when the row count or the gutter width moved (with
    // the data, the insert mode or a setting), and one flag for each display setting that
    // changed visibly (hexchange.h). HexGeometryChanges move cells; the others only draw.
    void layoutChanged(HexLayoutChanges what);
    // Caret or selection moved; `scroll` asks the view to bring the caret into view.
    void caretChanged(bool scroll);
    // States besides the bytes changed; a view repaints what shows them.
    void stateChanged(HexStates what);
    // A load, a save or a long search starts (true) or ends (false); the view shows the
    // wait cursor meanwhile.
    void busyChanged(bool busy) const;
    // Nothing of the data needs keeping elsewhere any more: the first `length` bytes are the
    // document file's as loaded or saved (New, or a load that failed: 0; bytes received
    // meanwhile may follow them).
    void becameSafe(qint64 length);
    // New or a load put other data in place of the document's (told before a load reads, so
    // bytes received meanwhile come after it).
    void replaced();
    // A load found the line's record saved with its bytes (takeSavedRecord()).
    void savedRecordLoaded();

private:
    // A new edit: the byte model's writer applies it and records its undo step; the
    // document is modified.
    HexChange record(const HexEdit& edit, const QString& description, const HexViewState& before);
    HexChange splice(qint64 pos, qint64 removed, const void* data, qint64 count, const QString& description,
                     const HexViewState& before);

    // Removes the selection (or the caret's byte) as one step that puts `before` back.
    void removeSelected(const QString& description, const HexViewState& before);

    HexViewState captureState() const;
    void restoreState(const HexViewState& state);
    void appendWithTimes(const void* data, qint64 count, const QString& undoText, bool moveCaret,
                         const HexArrivalTimes::Slice* received);
    // An edit happened: tells the view what changed and where the caret went.
    void finishEdit(const HexChange& change, bool scroll = true);
    // The one writer of the Modified flag: true when it flipped, for the caller's
    // stateChanged to carry HexState::Modified.
    [[nodiscard]] bool writeModified(bool on) {
        if (on == m_modified) return false;
        m_modified = on;
        return true;
    }
    // Whether the file of the document name exists: asked of the disk once, then kept until
    // the file or its folder changes (watched), or forgetFileExists().
    bool namedFileExists() const;
    // The name or the bytes changed: whether the named file exists must be asked again.
    void forgetFileExists() { m_fileExists.reset(); }
    bool writeAtCaret(const uint8_t* unit, int count, bool insert, const QString& description);

    qint64 unitStart(qint64 index) const;
    void selectRange(qint64 anchor, qint64 end);
    void dropSelection();
    void clampCaret();
    void insertModeMayHaveChanged();
    // Tells the views about the settings in `what`, and Rows when the row count or the
    // gutter width moved since they last heard.
    void displayChanged(HexLayoutChanges what);
    void noteLayout();
    // Takes over `next` (no check): drops a selection the new unit would split and returns
    // what shows differently, for the caller to tell.
    HexLayoutChanges takeDisplay(const HexDisplaySettings& next);
    // True when the Modified flag flipped.
    [[nodiscard]] bool resetDocument();
    qint64 findQuietly(const HexPreparedSearch& search, qint64 first, qint64 end) const;

    std::unique_ptr<HexByteModel> m_model; // bytes, marks, times and undo
    const capture::CaptureSource* m_record = nullptr;
    std::unique_ptr<capture::CaptureLog> m_savedRecord;

    HexDisplaySettings m_display;
    HexEditingModes m_modes;
    bool m_createBackup = true;
    QString m_backupExtension = QStringLiteral(".bak");

    // last reported layout, to tell the widget only about real changes
    qint64 m_lastRowCount = 1;
    int m_lastOffsetWidth = 1;

    HexCaret m_caret;
    HexFollow m_follow;

    // document state
    QString m_documentName;
    bool m_hasFile = false;
    bool m_fileReadOnly = true;
    bool m_modified = false;
    // An edit's record() flipped the flag; its finishEdit() tells.
    bool m_modifiedUntold = false;
    // Of an empty modified document: asked of the disk once, not on every idle pass.
    mutable std::optional<bool> m_fileExists;
    mutable std::unique_ptr<QFileSystemWatcher> m_fileWatch;
    std::array<HexBookmark, 10> m_bookmarks;
};
