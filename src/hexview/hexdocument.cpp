/*
 * Keeps one document's bytes, display settings, caret and editing modes in step and tells
 * listeners through signals. An edit captures the view state, describes itself in a HexEdit,
 * passes both to record, then places the caret and ends in finishEdit. Display changes pass
 * through takeDisplay, which swaps the settings, and displayChanged, which adds row changes and
 * emits. The row count and caret limit depend on both data length and insert mode, so a change to
 * either has to be followed by clamping the caret and comparing the layout again.
 */
#include "hexview/hexdocument.h"

#include "capture/capturelog.h"
#include "core/filename.h"
#include "hexview/hexbytemodel.h"
#include "hexview/hexbytestore.h"
#include "hexview/hexchangemarks.h"
#include "hexview/hexerror.h"
#include "hexview/hexundo.h"
#include "hexview/hexundocaptions.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <cstring>

namespace {

// Returns a reference to one of its arguments, so the result must be used while both still exist;
// the callers here pass it straight into a call.
const QString& orDefault(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// The settings `next` shows differently from `old`.
HexLayoutChanges settingChanges(const HexDisplaySettings& old, const HexDisplaySettings& next) {
    HexLayoutChanges what;
    // Collects one flag for each difference, so a listener can tell a cheap repaint from a change
    // that moves bytes about.
    const auto note = [&what](bool differs, HexLayoutChange flag) {
        if (differs) what |= flag;
    };
    note(next.bytesPerRow() != old.bytesPerRow(), HexLayoutChange::BytesPerRow);
    note(next.bytesPerColumn() != old.bytesPerColumn(), HexLayoutChange::BytesPerColumn);
    note(next.bytesPerBlock() != old.bytesPerBlock(), HexLayoutChange::BytesPerBlock);
    note(next.bytesPerUnit() != old.bytesPerUnit(), HexLayoutChange::BytesPerUnit);
    note(next.rulerBytesPerUnit() != old.rulerBytesPerUnit(), HexLayoutChange::RulerUnit);
    note(next.rulerNumberBase() != old.rulerNumberBase(), HexLayoutChange::RulerBase);
    note(next.unicodeChars() != old.unicodeChars(), HexLayoutChange::UnicodeChars);
    // Outside Unicode mode the byte order shows nowhere, and the tables only while in use.
    note(next.unicodeChars() && next.unicodeBigEndian() != old.unicodeBigEndian(), HexLayoutChange::ByteOrder);
    // The tables are compared by pointer: a new pair with the same contents still counts as a
    // change while tkCustom is in use.
    note(next.translation() != old.translation() ||
             (next.translation() == tkCustom && next.sharedCustomTables() != old.sharedCustomTables()),
         HexLayoutChange::Translation);
    note(next.offsetFormat() != old.offsetFormat(), HexLayoutChange::OffsetFormat);
    note(next.hexLowerCase() != old.hexLowerCase(), HexLayoutChange::HexCase);
    note(next.maskChar() != old.maskChar(), HexLayoutChange::MaskChar);
    note(next.swapNibbles() != old.swapNibbles(), HexLayoutChange::SwapNibbles);
    return what;
}

} // namespace

HexDocument::HexDocument(QObject* parent)
    : QObject(parent)
    , m_model(std::make_unique<HexByteModel>())
    , m_documentName(QStringLiteral("Untitled")) {
    // Seeds the values displayChanged compares against; without them the first comparison would
    // not start from the layout of the empty document, which is one row.
    m_lastRowCount = rowCount();
    m_lastOffsetWidth = offsetWidth();
}

HexDocument::~HexDocument() = default;

// ---- data

qint64 HexDocument::dataLength() const {
    return m_model->length();
}

uint8_t HexDocument::byteAt(qint64 index) const {
    // Q_ASSERT does nothing in a build with QT_NO_DEBUG, so callers have to keep the index in
    // range themselves, as displayedUnicodeChar does by testing first.
    Q_ASSERT(index >= 0 && index < dataLength());
    return m_model->at(index);
}

void HexDocument::readBytes(void* dest, qint64 index, qint64 count) const {
    Q_ASSERT(index >= 0 && count >= 0 && index + count <= dataLength());
    m_model->read(dest, index, count);
}

QByteArray HexDocument::bytes(qint64 index, qint64 count) const {
    return m_model->bytes(index, count);
}

QByteArray HexDocument::wholeData() const {
    return bytes(0, dataLength());
}

const uint8_t* HexDocument::contiguous(qint64 index, qint64* available) const {
    // An index equal to the length counts as outside, so an empty document gives null and 0 for
    // whatever index is asked.
    if (index < 0 || index >= dataLength()) {
        *available = 0;
        return nullptr;
    }
    return m_model->store().contiguous(index, available);
}

// ---- display settings

void HexDocument::setDisplay(const HexDisplaySettings& next) {
    if (next == m_display) return;
    // Thrown before takeDisplay, so a refused change leaves settings and selection as they were.
    // The length is tested when Unicode mode is being entered, not on later changes within it.
    if (next.unicodeChars() && !m_display.unicodeChars() && dataLength() % 2 != 0)
        throw EHexEditor(QStringLiteral("Cannot use unicode mode with odd-sized files"));
    const HexLayoutChanges what = takeDisplay(next);
    displayChanged(what);
    // A new unit size may have dropped the selection in takeDisplay, so caret listeners are told
    // as well, after the layout signal.
    if (what.testFlag(HexLayoutChange::BytesPerUnit)) emit caretChanged(false);
}

HexLayoutChanges HexDocument::takeDisplay(const HexDisplaySettings& next) {
    // The difference has to be taken before m_display is overwritten. This method emits nothing:
    // the caller passes the returned flags to displayChanged once the rest of its state is in
    // place.
    const HexLayoutChanges what = settingChanges(m_display, next);
    m_display = next;
    // A selection whose length is no multiple of the new unit is given up: 6 bytes stay selected
    // at unit 2, but 6 % 4 = 2 drops them at unit 4.
    if (what.testFlag(HexLayoutChange::BytesPerUnit) && m_caret.hasSelection() &&
        m_caret.selectionLength() % next.bytesPerUnit() != 0)
        dropSelection();
    return what;
}

// ---- behaviour settings

bool HexDocument::readOnlyView() const {
    return m_modes.readOnlyView;
}

void HexDocument::setReadOnlyView(bool on) {
    if (on == m_modes.readOnlyView) return;
    m_modes.readOnlyView = on;
    // Called once the new value is stored, because it works out the caret limit and the row count
    // from the current modes.
    insertModeMayHaveChanged();
}

bool HexDocument::insertModeSetting() const {
    return m_modes.insertMode;
}

void HexDocument::setInsertMode(bool on) {
    if (on == m_modes.insertMode) return;
    m_modes.insertMode = on;
    insertModeMayHaveChanged();
}

bool HexDocument::isInsertMode() const {
    return m_modes.inserting();
}

bool HexDocument::allowInsertMode() const {
    return m_modes.allowInsertMode;
}

void HexDocument::setAllowInsertMode(bool on) {
    if (on == m_modes.allowInsertMode) return;
    m_modes.allowInsertMode = on;
    insertModeMayHaveChanged();
}

bool HexDocument::noSizeChange() const {
    return m_modes.noSizeChange;
}

void HexDocument::setNoSizeChange(bool on) {
    if (on == m_modes.noSizeChange) return;
    m_modes.noSizeChange = on;
    insertModeMayHaveChanged();
}

qint64 HexDocument::maxUndo() const {
    return m_model->maxUndo();
}

void HexDocument::setMaxUndo(qint64 bytes) {
    m_model->setMaxUndo(bytes);
}

bool HexDocument::createBackup() const {
    return m_createBackup;
}

void HexDocument::setCreateBackup(bool on) {
    m_createBackup = on;
}

QString HexDocument::backupExtension() const {
    return m_backupExtension;
}

void HexDocument::setBackupExtension(const QString& ext) {
    m_backupExtension = ext;
}

// Adds Rows when the row count or the gutter width differs from the last call, so a change of data
// length or insert mode is noticed without the caller naming it. With no flag set, nothing is
// emitted.
void HexDocument::displayChanged(HexLayoutChanges what) {
    const qint64 rows = rowCount();
    const int width = offsetWidth();
    if (rows != m_lastRowCount || width != m_lastOffsetWidth) what |= HexLayoutChange::Rows;
    // Stored before the signal, so a slot that leads back here compares with the new layout and
    // does not report the same change twice.
    m_lastRowCount = rows;
    m_lastOffsetWidth = width;
    if (what) emit layoutChanged(what);
}

// Insert mode gives the caret one more cell and can add an empty row. The caret is clamped first,
// so listeners to the layout signal do not find it beyond the new limit.
void HexDocument::insertModeMayHaveChanged() {
    clampCaret();
    noteLayout();
    emit caretChanged(false);
    emit stateChanged(HexState::EditingMode);
}

void HexDocument::noteLayout() {
    // An empty flag set leaves displayChanged to report just a change of rows or gutter width.
    displayChanged({});
}

// ---- derived layout

qint64 HexDocument::rowCount() const {
    const qint64 length = dataLength();
    const int bytesPerRow = m_display.bytesPerRow();
    // With 16 bytes per row, 32 bytes make 2 rows, or 3 in insert mode; 33 bytes make 3 either
    // way, as the part-filled row has room to append. No data outside insert mode would give 0,
    // which the final max raises to 1.
    qint64 rows = length / bytesPerRow;
    if (length % bytesPerRow != 0)
        ++rows;
    else if (isInsertMode())
        ++rows; // the empty row for appending
    return std::max<qint64>(rows, 1);
}

int HexDocument::offsetWidth() const {
    return m_display.offsetWidth(rowCount());
}

QString HexDocument::offsetText(qint64 pos) const {
    return m_display.offsetText(pos, rowCount());
}

QString HexDocument::offsetTextWithFallback(qint64 pos) const {
    // With no offset format the text would be empty, so plain upper-case hex without a prefix
    // stands in: 255 gives FF.
    if (m_display.parsedOffsetFormat().empty) return QString::number(pos, 16).toUpper();
    return offsetText(pos);
}

QChar HexDocument::displayedUnicodeChar(qint64 index) const {
    // A byte outside the data reads as 0, so the last byte of odd-sized data is still shown,
    // paired with a zero, and byteAt is not called out of range.
    const uint8_t first = index >= 0 && index < dataLength() ? byteAt(index) : 0;
    const uint8_t second = index + 1 >= 0 && index + 1 < dataLength() ? byteAt(index + 1) : 0;
    return m_display.displayedUnicodeChar(first, second);
}

// ---- caret and selection

qint64 HexDocument::maxCaretCell() const {
    const qint64 length = dataLength();
    if (length == 0) return 0;
    // In insert mode the caret may stand one past the last byte, where new bytes are appended: 10
    // bytes allow cell 10, otherwise cell 9.
    return isInsertMode() ? length : length - 1;
}

void HexDocument::clampCaret() {
    m_caret.clamp(maxCaretCell(), dataLength());
}

qint64 HexDocument::caretPosition() const {
    return m_caret.position(dataLength());
}

void HexDocument::setCaretInCharPane(bool on) {
    if (on == m_caret.inCharPane()) return;
    m_caret.setInCharPane(on);
    emit caretChanged(true);
}

void HexDocument::setCaret(qint64 cell, bool lowNibble) {
    // The old selection goes before the move. The cell may lie out of range, since clampCaret
    // brings it back before the signal.
    dropSelection();
    m_caret.moveTo(cell, lowNibble);
    clampCaret();
    emit caretChanged(true);
}

void HexDocument::setCaretAndSelection(qint64 cell, qint64 anchor, bool lowNibble) {
    // A negative anchor means no selection, which is the plain setCaret case with its own signal.
    if (anchor < 0) {
        setCaret(cell, lowNibble);
        return;
    }
    m_caret.moveTo(cell, lowNibble);
    clampCaret();
    // In insert mode the caret can stand on the append cell, which holds no byte, so the selection
    // stops at the last one: with 10 bytes and the caret on cell 10 the end is 9.
    selectRange(anchor, std::min(m_caret.cell(), dataLength() - 1));
    emit caretChanged(true);
}

qint64 HexDocument::unitStart(qint64 index) const {
    return HexCaret::unitStart(index, m_display.bytesPerUnit());
}

void HexDocument::selectRange(qint64 anchor, qint64 end) {
    m_caret.select(anchor, end, dataLength(), m_display.bytesPerUnit());
}

void HexDocument::dropSelection() {
    m_caret.dropSelection();
}

// Call this before setSelectionEnd, which takes the caret position left here as the anchor: start
// 4, then end 7, asks for the range 4 to 7. Until then nothing is selected.
void HexDocument::setSelectionStart(qint64 index) {
    if (index < 0 || index >= dataLength()) throw EHexEditor(QStringLiteral("Invalid selection start"));
    dropSelection();
    m_caret.moveTo(index);
    emit caretChanged(true);
}

void HexDocument::setSelectionEnd(qint64 index) {
    // -1 is accepted and means no selection. For an empty document it is the one value that
    // passes, as the upper limit is then -1 too.
    if (index < -1 || index > dataLength() - 1) throw EHexEditor(QStringLiteral("Invalid selection end"));
    dropSelection();
    if (index >= 0) selectRange(caretPosition(), index);
    emit caretChanged(false);
}

void HexDocument::clearSelection() {
    if (!m_caret.hasSelection()) return;
    dropSelection();
    emit caretChanged(false);
}

void HexDocument::selectAll() {
    const qint64 length = dataLength();
    if (length == 0) return;
    // In insert mode this puts the caret behind the last byte, while the selection still ends on
    // that byte.
    m_caret.moveTo(maxCaretCell());
    selectRange(0, length - 1);
    emit caretChanged(true);
}

void HexDocument::moveCaret(qint64 offset, int origin) {
    const qint64 length = dataLength();
    if (length == 0) return;
    // Origin 0 counts from the start, 1 from the caret, and other values from the last byte, so
    // offset 0 from the end lands on the last byte and not behind it.
    const qint64 base = origin == 0 ? 0 : origin == 1 ? caretPosition() : length - 1;
    // Saturating add: an amount from a typed entry may be near the 64-bit ends.
    qint64 target = 0;
    // The sign of the offset tells which end was overshot: a huge positive amount goes to the last
    // byte, a huge negative one to 0.
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : length - 1;
    setCaret(std::clamp<qint64>(target, 0, length - 1));
}

// ---- undo plumbing

HexViewState HexDocument::captureState() const {
    HexViewState state;
    state.caretCell = m_caret.cell();
    state.caretInCharPane = m_caret.inCharPane();
    state.caretLowNibble = m_caret.onLowNibble();
    state.hasSelection = m_caret.hasSelection();
    state.selectionAnchor = m_caret.hasSelection() ? m_caret.selectionStart() : -1;
    state.selectionEnd = m_caret.hasSelection() ? m_caret.selectionEnd() : -1;
    state.modified = m_modified;
    state.insertMode = m_modes.insertMode;
    state.translation = m_display.translation();
    state.unicodeChars = m_display.unicodeChars();
    state.unicodeBigEndian = m_display.unicodeBigEndian();
    state.bytesPerUnit = m_display.bytesPerUnit();
    return state;
}

void HexDocument::restoreState(const HexViewState& state) {
    // Read before the settings and modes are replaced, so that the end of the method can tell
    // whether the mode in effect changed and not merely the stored setting.
    const bool wasInserting = isInsertMode();
    // Unicode mode needs even row and column sizes; a later layout change may forbid it.
    // Not refused for odd-sized data: the state was the document's when the step was made.
    // Taken first, so the selection put back below is the recorded one, whatever unit it
    // was made in.
    HexDisplaySettings restored = m_display;
    restored.restoreCharMode(state.translation, state.unicodeChars, state.unicodeBigEndian, state.bytesPerUnit);
    const HexLayoutChanges what = takeDisplay(restored);
    m_caret.setInCharPane(state.caretInCharPane);
    m_caret.setCell(state.caretCell);
    m_caret.setLowNibble(state.caretLowNibble);
    // Set directly and not through selectRange, which would bring the present unit size into a
    // selection made under another one.
    m_caret.setSelection(state.hasSelection, state.selectionAnchor, state.selectionEnd);
    HexStates states;
    if (writeModified(state.modified)) states |= HexState::Modified;
    m_modes.insertMode = state.insertMode;
    // Clamping must follow the insert mode setting, as the caret limit depends on it; the layout
    // comparison after it needs the same mode for its row count.
    clampCaret();
    displayChanged(what);
    emit caretChanged(true);
    if (isInsertMode() != wasInserting) states |= HexState::EditingMode;
    if (states) emit stateChanged(states);
}

// ---- edits

void HexDocument::appendBytes(const void* data, qint64 count, const QString& undoText, bool moveCaret) {
    appendWithTimes(data, count, undoText, moveCaret, nullptr);
}

void HexDocument::appendReceived(const void* data, qint64 count, const HexArrivalTimes::Slice& times,
                                 const QString& undoText, bool moveCaret) {
    appendWithTimes(data, count, undoText, moveCaret, &times);
}

void HexDocument::appendWithTimes(const void* data, qint64 count, const QString& undoText, bool moveCaret,
                                  const HexArrivalTimes::Slice* received) {
    // An empty append makes no undo step and sends no signal.
    if (count <= 0) return;
    const qint64 first = dataLength();
    HexEdit edit;
    edit.position = first;
    edit.data = static_cast<const uint8_t*>(data);
    edit.count = count;
    // Without received times the edit keeps its default slice; this is the sole difference between
    // appendBytes and appendReceived.
    if (received) edit.times = *received;
    // The step records only the length: undo cuts the tail off again.
    const HexChange change = record(edit, orDefault(undoText, UndoCaption::Append), captureState());
    // The caret goes to the first new byte and the new bytes become the selection. When the caller
    // declines, caret and selection are left alone here.
    if (moveCaret) {
        m_caret.moveTo(first);
        selectRange(first, first + count - 1);
    }
    finishEdit(change, moveCaret);
}

// Takes out `removed` bytes at `pos` and puts `count` bytes in their place, so deleting passes
// count 0 and inserting passes removed 0. The caller hands in `before`, as it knows when the state
// was still untouched.
HexChange HexDocument::splice(qint64 pos, qint64 removed, const void* data, qint64 count,
                              const QString& description, const HexViewState& before) {
    HexEdit edit;
    edit.position = pos;
    edit.removed = removed;
    edit.data = static_cast<const uint8_t*>(data);
    edit.count = count;
    return record(edit, description, before);
}

void HexDocument::deleteSelection(const QString& undoText) {
    // Also protects removeSelected, which without a selection counts one byte at the caret and so
    // needs at least one to exist.
    if (dataLength() == 0) throw EHexEditor(QStringLiteral("Cannot update undo storage"));
    removeSelected(orDefault(undoText, UndoCaption::Remove), captureState());
}

void HexDocument::removeSelected(const QString& description, const HexViewState& before) {
    const qint64 first = m_caret.hasSelection() ? m_caret.selectionLow() : caretPosition();
    const qint64 count = m_caret.hasSelection() ? m_caret.selectionLength() : 1;
    const HexChange change = splice(first, count, nullptr, 0, description, before);
    // The recorded change has taken the selected bytes away, so the old range no longer fits the
    // data; it goes before the caret moves to the gap.
    dropSelection();
    m_caret.moveTo(first);
    finishEdit(change);
}

void HexDocument::replaceSelection(const QByteArray& newBytes, const QString& undoText) {
    // Without a selection this inserts at the caret cell and removes nothing; at the append cell
    // the bytes go on the end.
    const qint64 first =
        m_caret.hasSelection() ? m_caret.selectionLow() : std::min(m_caret.cell(), dataLength());
    const qint64 count = m_caret.hasSelection() ? m_caret.selectionLength() : 0;
    if (count == 0 && newBytes.isEmpty()) return;
    const HexChange change = splice(first, count, newBytes.constData(), newBytes.size(),
                                    orDefault(undoText, UndoCaption::Replace), captureState());
    dropSelection();
    m_caret.moveTo(first);
    finishEdit(change);
}

void HexDocument::insertNibble(qint64 pos, bool highNibble, const QString& undoText) {
    // There is no byte to push a nibble into, so a zero byte is appended instead, and position and
    // nibble side play no part.
    if (dataLength() == 0) {
        const uint8_t zero = 0;
        appendBytes(&zero, 1, undoText);
        return;
    }
    // The position behind the last byte is refused without an error, so no undo step is made for
    // it.
    if (pos < 0 || pos >= dataLength()) return;
    // The byte the nibble went into counts as a new, untimed byte.
    HexEdit edit;
    edit.kind = HexEdit::InsertNibble;
    edit.position = pos;
    edit.highNibble = highNibble;
    // Captured before dropSelection, so that undoing the step brings the selection back.
    const HexViewState before = captureState();
    dropSelection();
    finishEdit(record(edit, orDefault(undoText, UndoCaption::InsertNibble), before), false);
}

void HexDocument::deleteNibble(qint64 pos, bool highNibble, const QString& undoText) {
    // This also covers an empty document, where no position is below the length.
    if (pos < 0 || pos >= dataLength()) return;
    // The byte that lost a nibble holds a new value: it is no longer the received one.
    HexEdit edit;
    edit.kind = HexEdit::DeleteNibble;
    edit.position = pos;
    edit.highNibble = highNibble;
    const HexViewState before = captureState();
    dropSelection();
    finishEdit(record(edit, orDefault(undoText, UndoCaption::DeleteNibble), before), false);
}

void HexDocument::convertRange(qint64 first, qint64 last, THexTranslationKind from, THexTranslationKind to,
                               const QString& undoText) {
    // Both ends are included, so first equal to last converts one byte. An empty, backward or
    // out-of-range request changes nothing and records no step.
    if (last < first || from == to || last >= dataLength() || first < 0) return;
    // Works out the result for the 256 byte values once, decoding from the old character set and
    // encoding to the new one, so the range can be mapped by lookup. The edit points at this local
    // array and must not be used after the function returns.
    std::array<uint8_t, 256> table;
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = translation::encode(
            to, translation::decode(from, uint8_t(i), m_display.customTables()), m_display.customTables());
    HexEdit edit;
    edit.kind = HexEdit::Map;
    edit.position = first;
    edit.removed = last - first + 1;
    edit.table = &table;
    finishEdit(record(edit, orDefault(undoText, UndoCaption::Convert), captureState()), false);
}

// ---- clipboard-level edits

bool HexDocument::copyAvailable() const {
    return dataLength() > 0 && m_caret.selectionLength() >= 1;
}

// Cutting shortens the data, so a fixed size forbids it as well as a read-only view.
bool HexDocument::cutAvailable() const {
    return copyAvailable() && !m_modes.readOnlyView && !m_modes.noSizeChange;
}

// A fixed size does not forbid pasting, because pasteBytes then overwrites and keeps the length.
bool HexDocument::canPaste() const {
    return !m_modes.readOnlyView;
}

QByteArray HexDocument::selectedBytes() const {
    if (!m_caret.hasSelection()) return {};
    return bytes(m_caret.selectionLow(), m_caret.selectionLength());
}

void HexDocument::cutSelection() {
    // Passing this test also means there is data, so the exception deleteSelection throws for an
    // empty document is not reached from here.
    if (!cutAvailable()) return;
    deleteSelection(UndoCaption::Cut);
}

void HexDocument::pasteBytes(const QByteArray& pasted) {
    if (!canPaste() || pasted.isEmpty()) return;
    // Captured ahead of the caret and selection changes below, so undo returns to the view as it
    // was before the paste.
    const HexViewState before = captureState();
    qint64 first = 0;
    qint64 removed = 0;
    qint64 inserted = pasted.size();
    if (m_modes.noSizeChange) {
        // A fixed-size document takes the bytes over the old ones.
        first = m_caret.hasSelection() ? m_caret.selectionLow() : caretPosition();
        // Equal counts keep the length fixed, and what would run past the end is cut off: 5 bytes
        // pasted at 8 in a 10-byte document write 2. The size of a selection plays no part here,
        // just its low end.
        removed = inserted = std::min<qint64>(pasted.size(), dataLength() - first);
        if (inserted <= 0) return;
    } else if (m_caret.hasSelection()) {
        first = m_caret.selectionLow();
        removed = m_caret.selectionLength();
    } else {
        // The position goes through unitStart, so that the paste goes in ahead of the unit holding
        // the caret and does not split it. The min keeps it from lying beyond the end of the data.
        first = unitStart(std::min(m_caret.cell(), dataLength()));
    }
    const HexChange change = splice(first, removed, pasted.constData(), inserted, UndoCaption::Paste, before);
    // The caret lands on the last pasted byte and the selection covers the pasted ones: 3 bytes at
    // 4 select 4 to 6. The selection is set as it is, without passing the unit size.
    m_caret.moveTo(first + inserted - 1);
    m_caret.setSelection(true, first, first + inserted - 1);
    finishEdit(change);
}

// ---- change marks

const HexArrivalTimes& HexDocument::arrivalTimes() const {
    return m_model->times();
}

std::optional<qint64> HexDocument::originOf(qint64 pos) const {
    return m_model->times().originOf(pos);
}

std::optional<HexArrivalTimes::Held> HexDocument::heldStream(qint64 time, qint64 first, qint64 count) const {
    return m_model->times().held(time, first, count);
}

bool HexDocument::isByteChanged(qint64 index) const {
    return m_model->marks().isMarked(index);
}

HexChangeMarks::Spans HexDocument::marks(qint64 first, qint64 count) const {
    return m_model->marks().slice(first, count);
}

void HexDocument::setByteChanged(qint64 index, bool changed) {
    // The signal goes out when a mark really changes; an index outside the data is ignored.
    if (index < 0 || index >= dataLength() || isByteChanged(index) == changed) return;
    m_model->setMarked(index, changed);
    emit stateChanged(HexState::Marks);
}

// ---- undo

bool HexDocument::canUndo() const {
    return m_model->canUndo();
}

bool HexDocument::canRedo() const {
    return m_model->canRedo();
}

QString HexDocument::undoDescription() const {
    return m_model->undoDescription();
}

qint64 HexDocument::undoAccountedBytes() const {
    return m_model->undoAccountedBytes();
}

// ---- document state

QString HexDocument::documentName() const {
    return m_documentName;
}

bool HexDocument::hasFile() const {
    return m_hasFile;
}

bool HexDocument::fileReadOnly() const {
    return m_fileReadOnly;
}

void HexDocument::setFileReadOnly(bool on) {
    // Passing false does nothing, so this call can set the flag but not clear it.
    if (!on || m_fileReadOnly) return;
    m_fileReadOnly = true;
    emit stateChanged(HexState::FileState);
}

bool HexDocument::isChanged() const {
    // An empty document that was modified counts as changed if its named file is on disk, since
    // saving would then alter that file; with no such file there is nothing to lose.
    if (!m_modified) return false;
    // Only an empty document needs to look at the disk.
    return dataLength() > 0 || (!m_documentName.isEmpty() && namedFileExists());
}

bool HexDocument::namedFileExists() const {
    // The kept answer holds until a watch event or forgetFileExists clears it, which spares
    // repeated calls a disk access.
    if (m_fileExists) return *m_fileExists;
    // A watch tells through events: without a loop to deliver them every call asks the disk.
    if (!QAbstractEventDispatcher::instance()) return files::exists(m_documentName);
    if (!m_fileWatch) {
        m_fileWatch = std::make_unique<QFileSystemWatcher>();
        const auto forget = [this] { m_fileExists.reset(); };
        // The watcher is also the context object, so the connections end with it, and the captured
        // `this` is not used through them afterwards.
        QObject::connect(m_fileWatch.get(), &QFileSystemWatcher::fileChanged, m_fileWatch.get(), forget);
        QObject::connect(m_fileWatch.get(), &QFileSystemWatcher::directoryChanged, m_fileWatch.get(), forget);
    }
    const bool exists = files::exists(m_documentName);
    // The file while it exists, else the folder it would appear in; kept only when the watch
    // was set before the answer could change.
    const QString watched = exists ? m_documentName : QFileInfo(m_documentName).absolutePath();
    // An earlier call may have watched either the file or its folder, so both lists are cleared
    // before the new path is added. The test for empty avoids the warning Qt prints when asked to
    // remove an empty list.
    const QStringList old = m_fileWatch->files() + m_fileWatch->directories();
    if (!old.isEmpty()) m_fileWatch->removePaths(old);
    // Asks the disk again once the watch is in place. If the file came or went in between, or the
    // watch could not be set, nothing is kept and the next call starts afresh.
    if (m_fileWatch->addPath(watched) && files::exists(m_documentName) == exists) m_fileExists = exists;
    return exists;
}

void HexDocument::setChanged(bool on) {
    if (writeModified(on)) emit stateChanged(HexState::Modified);
}

// Empties the data and what depended on it without emitting a signal; the result tells the caller
// whether the modified flag changed, so that it can signal when its own state is complete.
bool HexDocument::resetDocument() {
    m_model->clear();
    dropSelection();
    m_caret.moveTo(0);
    // The kept answer belongs to the old name, which the caller may be about to replace.
    forgetFileExists();
    m_savedRecord.reset(); // it belonged to the bytes that go
    return writeModified(false);
}

void HexDocument::newDocument() {
    // Read before the reset empties the model, because dataChanged has to tell how many bytes
    // went.
    const qint64 old = dataLength();
    (void)resetDocument(); // told below either way
    m_documentName = QStringLiteral("Untitled");
    m_hasFile = false;
    m_fileReadOnly = true;
    // Name and flags are already set when the first signal goes out, so a slot that asks the
    // document sees the new one and not a mixture.
    emit dataChanged({0, old, 0});
    emit replaced();
    noteLayout();
    emit caretChanged(true);
    emit stateChanged(HexState::Modified | HexState::FileState);
    emit becameSafe(0);
}
