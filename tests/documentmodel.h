/*
 * Drives a HexDocument and a plain model through the same random edits and reports the first
 * difference. Each call of step draws an operation, lets run apply it to both, trims the model's
 * undo list to what the document kept, then has compare check the contents and compareChanges the
 * signals received meanwhile. The operations write the expected result into m_model by hand and
 * record undoable steps through edited. The draws come from one source, so their number and order
 * decide the walk: an added or moved pick changes what a seed or fuzz input does.
 */
#pragma once
// A random walk over every edit of the byte document, mirrored on a plain model that keeps
// each byte with its arrival times, its origin in the received stream and its change mark, the
// caret, the selection and the Modified flag. Given a folder, the walk also saves the document
// there and opens it again. The two are compared after every step, and so are the changes the document told
// with the bytes that changed. A test drives it with fixed seeds; a fuzz target with its input.

#include "hexview/hexbytemodel.h"
#include "hexview/hexdocument.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class DocumentModelRun {
public:
    // `next(bound)` returns a choice in [0, bound); bound >= 1.
    // With a small `maxUndo` the document drops its oldest steps, and the model drops as many.
    explicit DocumentModelRun(std::function<quint32(quint32)> next, qint64 maxUndo = qint64(1) << 30,
                              QString folder = {})
        : m_next(std::move(next))
        , m_folder(std::move(folder)) {
        m_doc.setMaxUndo(maxUndo);
        QObject::connect(&m_doc, &HexDocument::dataChanged,
                         [this](const HexChange& c) { m_changes.push_back(c); });
        QObject::connect(&m_doc, &HexDocument::stateChanged, [this](HexStates states) {
            if (states.testFlag(HexState::Modified)) ++m_modifiedTold;
            if (states.testFlag(HexState::Marks)) m_marksTold = true;
        });
    }

    // One random operation; returns what differs afterwards, or an empty text.
    QString step() {
        const int op = int(pick(Operations));
        m_last = op;
        const State old = m_model;
        // Signals arrive while run works, so the records of the previous step are cleared first.
        m_changes.clear();
        m_modifiedTold = 0;
        m_marksTold = false;
        m_modifiedToldFreely = false;
        run(op);
        // Steps the document dropped to keep its bound are the oldest.
        const auto kept = size_t(m_doc.model().undoStepCount());
        if (kept < m_undo.size()) {
            m_dropped += qint64(m_undo.size() - kept);
            // With 10 states in the model and 7 steps left in the document, the first three are
            // erased. This has to come before compare, which demands equal counts.
            m_undo.erase(m_undo.begin(), m_undo.end() - qsizetype(kept));
        }
        QString difference = compare();
        // The told changes are checked once the model is known to equal the document, as they are
        // compared with the model's cells.
        if (difference.isEmpty()) difference = compareChanges(old);
        return difference;
    }
    int lastOperation() const { return m_last; }
    qint64 droppedSteps() const { return m_dropped; } // by the history's bound
    const HexDocument& document() const { return m_doc; }

private:
public:
    // Must equal the number of cases in run, 0 to 18; a case beyond it would not be drawn.
    static constexpr int Operations = 19;

private:
    static constexpr qint64 No = HexArrivalTimes::NoTime;
    static constexpr qint64 NoOrigin = HexArrivalTimes::NoOrigin;
    // Receiving and pasting stop from this length on. The check comes before the edit, so a walk
    // may pass it: 299 cells plus a receive event of 15 bytes make 314.
    static constexpr qint64 MaxLength = 300;

    // One byte and what is known about it. The field order matters, as cells are built from
    // positional lists, and equality covers the five fields.
    struct Cell {
        uint8_t byte = 0;
        qint64 time = No; // of the burst's first read
        qint64 last = No; // of its last read
        bool mark = false;
        qint64 origin = NoOrigin; // the received byte's place in the stream
        bool operator==(const Cell&) const = default;
    };
    // anchor and end are both inside the selection and may stand in either order; without one, has
    // is false and both are -1, so that equality works.
    struct Caret {
        qint64 cell = 0;
        bool lowNibble = false;
        bool inCharPane = false;
        bool has = false;
        qint64 anchor = -1;
        qint64 end = -1;
        bool operator==(const Caret&) const = default;
    };
    struct State {
        std::vector<Cell> cells;
        Caret caret;
        bool insertMode = true;
        bool modified = false;
    };

    // A bound of 0 or 1 leaves no choice and takes nothing from the source.
    quint32 pick(quint32 bound) { return bound <= 1 ? 0 : m_next(bound); }
    qint64 length() const { return qint64(m_model.cells.size()); }
    // Insert mode allows the place after the last byte: with 10 bytes the caret reaches 10, in
    // overwrite mode 9.
    qint64 maxCell() const {
        if (length() == 0) return 0;
        return m_model.insertMode ? length() : length() - 1;
    }
    QByteArray randomBytes(qint64 count) {
        QByteArray bytes(count, Qt::Uninitialized);
        // Few distinct values, so searches find matches.
        for (char& c : bytes)
            c = char('a' + pick(4));
        return bytes;
    }

    // The model's caret rules, as the document states them.
    void clamp() {
        Caret& c = m_model.caret;
        // The cell is pulled in first, since the nibble test relies on it; the place after the
        // data has no low nibble.
        c.cell = std::clamp<qint64>(c.cell, 0, maxCell());
        if (c.cell >= length()) c.lowNibble = false;
        if (c.has && (c.anchor >= length() || c.end >= length())) drop();
    }
    void drop() {
        m_model.caret.has = false;
        m_model.caret.anchor = m_model.caret.end = -1;
    }
    // Sets the caret without limiting it or touching the selection; callers keep it in range,
    // mostly by a clamp afterwards. The character pane has no low nibble.
    void moveTo(qint64 cell, bool lowNibble = false) {
        m_model.caret.cell = cell;
        m_model.caret.lowNibble = lowNibble && !m_model.caret.inCharPane;
    }
    void select(qint64 anchor, qint64 end) {
        if (length() == 0) return drop();
        m_model.caret.has = true;
        m_model.caret.anchor = std::clamp<qint64>(anchor, 0, length() - 1);
        m_model.caret.end = std::clamp<qint64>(end, 0, length() - 1);
    }
    qint64 low() const { return std::min(m_model.caret.anchor, m_model.caret.end); }
    qint64 selectedCount() const {
        // Both ends count, so 3..7 is five bytes in either direction.
        return m_model.caret.has ? std::abs(m_model.caret.end - m_model.caret.anchor) + 1 : 0;
    }
    // The byte the caret acts on: past the end that is the last one, so 10 bytes and caret 10 give
    // 9.
    qint64 caretPosition() const { return length() == 0 ? 0 : std::min(m_model.caret.cell, length() - 1); }

    // Undo history: the state before each step, and the one redo state.
    void edited(const State& before) {
        // before is the state ahead of the edit. It is copied before Modified is set, so m_model
        // itself may be passed, as replace does. A new step ends the redo.
        m_undo.push_back(before);
        m_redo.reset();
        m_model.modified = true;
    }
    void splice(qint64 pos, qint64 removed, const std::vector<Cell>& cells) {
        auto& v = m_model.cells;
        v.erase(v.begin() + pos, v.begin() + pos + removed);
        v.insert(v.begin() + pos, cells.begin(), cells.end());
    }
    static std::vector<Cell> plain(const QByteArray& bytes, bool mark = false) {
        std::vector<Cell> cells;
        for (char c : bytes)
            cells.push_back({uint8_t(c), No, No, mark});
        return cells;
    }
    // Nibble shifts on the model: one nibble in or out at `pos`, the rest moving after it.
    void shiftNibbles(qint64 pos, bool high, bool insert) {
        std::vector<uint8_t> nibbles;
        for (const Cell& c : m_model.cells) {
            nibbles.push_back(c.byte >> 4);
            nibbles.push_back(c.byte & 0x0F);
        }
        // Bytes 12 34 with an insertion at pos 1, high half, give at = 2 and the nibbles 1 2 0 3 4
        // 0, so 12 03 40. Deleting the low half of byte 0 gives at = 1 and 1 3 4 0, so 13 40: the
        // length stays and a zero fills the end.
        const qint64 at = 2 * pos + (high ? 0 : 1);
        if (insert) {
            nibbles.insert(nibbles.begin() + at, 0);
            nibbles.push_back(0);
            m_model.cells.insert(m_model.cells.begin() + pos, Cell{});
        } else {
            nibbles.erase(nibbles.begin() + at);
            nibbles.push_back(0);
            m_model.cells[size_t(pos)] = Cell{};
        }
        // In both cases the cell at pos now has no times, origin or mark; later cells keep theirs
        // although their values shift.
        for (std::size_t i = 0; i < m_model.cells.size(); ++i)
            m_model.cells[i].byte = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    }

    void run(int op) {
        const qint64 n = length();
        // Drawn whenever there is data, even if the operation does not use them. span is 1 to 8
        // and pos + span stays within the data, so ranges need no further check.
        const qint64 pos = n > 0 ? qint64(pick(quint32(n))) : 0;
        const qint64 span = n > 0 ? 1 + qint64(pick(quint32(std::min<qint64>(n - pos, 8)))) : 0;
        const State before = m_model;
        switch (op) {
        case 0: { // a receive event of one to three reads
            if (n >= MaxLength) return;
            HexArrivalTimes::Slice slice;
            std::vector<Cell> cells;
            for (int r = 0, reads = 1 + int(pick(3)); r < reads; ++r) {
                // The clock moves on by at least one before a read and then by its span, so a
                // burst starts later than the one before ended: from 1000, a step of 2 and a span
                // of 1 give 1002..1003.
                m_clock += 1 + pick(3);
                const qint64 span = pick(3);
                slice.records.push_back({slice.length, m_clock, span, m_stream});
                const qint64 count = 1 + pick(5);
                slice.length += count;
                for (qint64 i = 0; i < count; ++i)
                    cells.push_back({uint8_t('a' + pick(4)), m_clock, m_clock + span, false, m_stream++});
                m_clock += span;
            }
            QByteArray bytes;
            for (const Cell& c : cells)
                bytes.append(char(c.byte));
            m_doc.appendReceived(bytes.constData(), bytes.size(), slice);
            // Received bytes go to the end wherever the caret was. The caret lands on the first of
            // them and they become the selection: 10 bytes and 6 received give 10..15.
            splice(n, 0, cells);
            moveTo(n);
            select(n, n + slice.length - 1);
            clamp();
            return edited(before);
        }
        case 1: // select a range, or move the caret, in either pane
            if (pick(4) == 0) {
                const bool pane = pick(2);
                m_doc.setCaretInCharPane(pane);
                if (pane != m_model.caret.inCharPane) {
                    m_model.caret.inCharPane = pane;
                    m_model.caret.lowNibble = false;
                }
            }
            if (n > 0 && pick(2)) {
                const qint64 end = std::min(n - 1, pos + span - 1);
                const bool backwards = pick(2);
                // The caret is the first argument and sits at the moving end: pos 4 with span 3
                // gives caret 6 and anchor 4, backwards caret 4 and anchor 6.
                m_doc.setCaretAndSelection(backwards ? pos : end, backwards ? end : pos);
                moveTo(backwards ? pos : end);
                clamp();
                select(backwards ? end : pos, std::min(m_model.caret.cell, n - 1));
            } else {
                const qint64 cell = qint64(pick(quint32(n + 1)));
                m_doc.setCaret(cell);
                drop();
                moveTo(cell);
                clamp();
            }
            // No call to edited: moving the caret makes no undo step and keeps a pending redo.
            return;
        case 2: { // delete the selection, or the byte at the caret
            if (n == 0) return;
            const qint64 first = m_model.caret.has ? low() : caretPosition();
            const qint64 count = m_model.caret.has ? selectedCount() : 1;
            if (pick(2))
                m_doc.cutSelection();
            else
                m_doc.deleteSelection();
            if (!m_model.caret.has && m_doc.dataLength() == n) return; // cut needs a selection
            splice(first, count, {});
            drop();
            moveTo(first);
            clamp();
            return edited(before);
        }
        case 3: { // paste at the caret or over the selection
            if (n >= MaxLength) return;
            const QByteArray bytes = randomBytes(1 + pick(4));
            const qint64 first = m_model.caret.has ? low() : std::min(m_model.caret.cell, n);
            const qint64 removed = m_model.caret.has ? selectedCount() : 0;
            m_doc.pasteBytes(bytes);
            splice(first, removed, plain(bytes));
            // A paste ends selected with the caret on its last byte: 3 bytes at 4 give the
            // selection 4..6 and caret 6.
            const qint64 last = first + bytes.size() - 1;
            moveTo(last);
            m_model.caret.has = true;
            m_model.caret.anchor = first;
            m_model.caret.end = last;
            clamp();
            return edited(before);
        }
        case 4: { // replace the selection
            const QByteArray bytes = randomBytes(pick(4));
            const qint64 first = m_model.caret.has ? low() : std::min(m_model.caret.cell, n);
            const qint64 removed = m_model.caret.has ? selectedCount() : 0;
            if (removed == 0 && bytes.isEmpty()) return;
            m_doc.replaceSelection(bytes);
            splice(first, removed, plain(bytes));
            // Unlike a paste, this leaves no selection and puts the caret on the first new byte.
            // An empty replacement is a deletion, and clamp then handles a caret left past the
            // end.
            drop();
            moveTo(first);
            clamp();
            return edited(before);
        }
        case 5: // insert a nibble
        case 6: // delete a nibble
            if (n == 0) return;
            return nibble(op == 5, pos, before);
        case 7: // a hex digit typed
            return typeDigit();
        case 8: // a character typed
            return typeCharacter();
        case 9: // Replace All, or replace the first match from the caret
            return replace();
        case 10: { // convert a range
            if (n == 0) return;
            m_doc.convertRange(pos, pos + span - 1, tkAsIs, tkMac);
            for (qint64 i = pos; i < pos + span; ++i) {
                Cell& c = m_model.cells[size_t(i)];
                const CustomTranslationTables& tables = m_doc.display().customTables();
                // The byte is read as a character under tkAsIs and written back under tkMac. Time
                // and origin go even where the value comes out the same.
                c.byte = translation::encode(tkMac, translation::decode(tkAsIs, c.byte, tables), tables);
                c.time = c.last = No; // marks stay
                c.origin = NoOrigin;
            }
            clamp();
            return edited(before);
        }
        case 11: { // raw table writes: a new length (the history goes), bytes and marks
            // The length changes by -4 to +4 within 0..MaxLength; added cells are zero bytes
            // without time, origin or mark.
            const qint64 newLength = std::clamp<qint64>(n + qint64(pick(9)) - 4, 0, MaxLength);
            if (newLength == n) return;
            m_doc.setDataLength(newLength);
            m_model.cells.resize(size_t(newLength));
            // Changing the length this way leaves nothing to undo, and Modified keeps its value
            // because edited is not called.
            m_undo.clear();
            m_redo.reset();
            clamp();
            if (newLength == 0) return;
            const qint64 at = qint64(pick(quint32(newLength)));
            const QByteArray bytes = randomBytes(1 + pick(quint32(std::min<qint64>(newLength - at, 4))));
            m_doc.writeRaw(at, bytes.constData(), bytes.size());
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                m_model.cells[size_t(at + i)].byte = uint8_t(bytes[i]);
                m_model.cells[size_t(at + i)].time = m_model.cells[size_t(at + i)].last = No;
                m_model.cells[size_t(at + i)].origin = NoOrigin;
            }
            const qint64 markAt = qint64(pick(quint32(newLength)));
            const bool on = pick(2);
            m_doc.setByteChanged(markAt, on);
            m_model.cells[size_t(markAt)].mark = on;
            return;
        }
        case 12: { // insert mode on or off
            const bool on = pick(2);
            m_doc.setInsertMode(on);
            m_model.insertMode = on;
            // Leaving insert mode with the caret after the last byte moves it back onto that byte.
            clamp();
            return;
        }
        case 13:
        case 14: // undo: back to the state before the step; redo returns to this one
            if (m_undo.empty()) return;
            m_doc.undo();
            // after is the state at the moment of undo, caret moves since the step included, so
            // redo returns there. A second undo overwrites it: one redo is kept.
            m_redo = Redo{m_undo.back(), m_model};
            m_model = m_undo.back();
            m_undo.pop_back();
            clamp();
            return;
        case 15: // redo: the step is undone to the state it was first made in
            if (!m_redo) return;
            m_doc.redo();
            m_undo.push_back(m_redo->before);
            m_model = m_redo->after;
            m_redo.reset();
            clamp();
            return;
        case 16: // Delete and Backspace keys
        case 17:
            return key(op == 16, before);
        case 18: // saved and opened again: bytes, times and origins come back, nothing else
            return saveAndReopen();
        }
    }

    void saveAndReopen() {
        if (m_folder.isEmpty()) return;
        const QString file = m_folder + QStringLiteral("/walk.bin");
        m_doc.saveToFile(file, true);
        m_doc.loadFromFile(file);
        // What the file does not bring back is cleared here. Insert mode and the pane are left as
        // they were, as the model expects loading not to change them.
        for (Cell& c : m_model.cells)
            c.mark = false;
        m_model.modified = false;
        m_undo.clear();
        m_redo.reset();
        drop();
        moveTo(0);
        clamp();
        // Save and open each tell the file state with the Modified flag.
        m_modifiedToldFreely = true;
    }

    void nibble(bool insert, qint64 pos, const State& before) {
        const bool high = pick(2);
        if (insert)
            m_doc.insertNibble(pos, high);
        else
            m_doc.deleteNibble(pos, high);
        shiftNibbles(pos, high, insert);
        drop();
        clamp();
        edited(before);
    }

    void typeDigit() {
        const int digit = int(pick(16));
        Caret& c = m_model.caret;
        // A digit typed in the character pane first moves to the hex pane. start is copied after
        // that, so undoing the digit does not go back to the character pane.
        if (c.inCharPane) {
            m_doc.setCaretInCharPane(false);
            c.inCharPane = false;
            c.lowNibble = false;
        }
        const State start = m_model;
        const qint64 n = length();
        const bool atEnd = c.cell >= n;
        // In insert mode the first digit inserts a byte and the second fills its low half: typing
        // 4 and F at cell 3 inserts 40 there, turns it into 4F and leaves the caret on cell 4.
        const bool insert = (m_model.insertMode && !c.lowNibble) || atEnd;
        const qint64 pos = atEnd ? n : c.cell;
        if (!m_doc.typeHexDigit(digit)) return;
        bool recorded = true;
        if (insert) {
            splice(pos, 0, {Cell{uint8_t(digit << 4), No, No, true}});
        } else {
            Cell& cell = m_model.cells[size_t(pos)];
            // Overwriting keeps the other half: 3A with digit 5 becomes 35 on the low nibble and
            // 5A on the high one.
            const uint8_t value =
                c.lowNibble ? uint8_t((cell.byte & 0xF0) | digit) : uint8_t((cell.byte & 0x0F) | digit << 4);
            recorded = value != cell.byte;
            if (recorded) {
                cell = Cell{value, No, No, true};
            }
        }
        // Typing what is already there records nothing and keeps the selection.
        if (recorded) {
            drop();
            clamp();
        }
        // The caret moves even when nothing was recorded. On the last byte in overwrite mode there
        // is no next cell, so it stays on the low nibble.
        if (!c.lowNibble) {
            c.cell = pos;
            c.lowNibble = true;
        } else if (pos + 1 <= maxCell()) {
            moveTo(pos + 1);
        }
        if (recorded) edited(start);
    }

    void typeCharacter() {
        const char16_t ch = char16_t('a' + pick(4));
        const State start = m_model;
        Caret& c = m_model.caret;
        const qint64 n = length();
        const bool insert = m_model.insertMode || c.cell >= n;
        c.lowNibble = false;
        const qint64 pos = insert ? std::min(c.cell, n) : caretPosition();
        if (!m_doc.typeCharacter(ch)) return;
        bool recorded = true;
        if (insert) {
            splice(pos, 0, {Cell{uint8_t(ch), No, No, true}});
        } else {
            Cell& cell = m_model.cells[size_t(pos)];
            recorded = cell.byte != uint8_t(ch);
            if (recorded) cell = Cell{uint8_t(ch), No, No, true};
        }
        if (recorded) {
            drop();
            clamp();
        }
        c.cell = std::min(pos + 1, maxCell());
        if (recorded) {
            // start may hold a caret on the low nibble; undoing a typed character returns to the
            // high one.
            State undoState = start;
            undoState.caret.lowNibble = false;
            edited(undoState);
        }
    }

    void replace() {
        const qint64 n = length();
        if (n == 0) return;
        const qint64 at = qint64(pick(quint32(n)));
        // The pattern is cut from the data so that a match exists, though it may lie before start,
        // and the search does not wrap round.
        const QByteArray pattern = bytesAt(at, 1 + pick(quint32(std::min<qint64>(n - at, 3))));
        // A long document only shrinks: a growing Replace All would multiply it.
        const QByteArray replacement = randomBytes(pick(quint32(n >= MaxLength ? pattern.size() + 1 : 4)));
        const bool all = pick(2);
        const qint64 start = qint64(pick(quint32(n)));
        const qint64 count =
            m_doc.replaceMatches(m_doc.prepareSearch(pattern, false, false), replacement, start, all);
        qint64 from = start;
        qint64 made = 0;
        const qint64 m = pattern.size();
        for (;;) {
            qint64 index = -1;
            for (qint64 i = from; i + m <= length(); ++i)
                if (bytesAt(i, m) == pattern) {
                    index = i;
                    break;
                }
            if (index < 0) break;
            // Each replacement is an undo step of its own, and its saved state has the match
            // selected with the caret on its first byte.
            moveTo(index);
            select(index, index + m - 1);
            edited(m_model);
            splice(index, m, plain(replacement));
            drop();
            ++made;
            // Goes on behind the new bytes, so they are not searched: replacing a with aa at 0
            // continues at 2.
            from = index + replacement.size();
            if (!all) break;
        }
        if (made > 0) clamp();
        if (count != made) m_replaceMismatch = true;
    }

    void key(bool deleteKey, const State& before) {
        const qint64 n = length();
        Caret& c = m_model.caret;
        if (deleteKey) {
            // Delete takes the selection, or the byte under the caret; undo puts back the
            // caret and selection as they were before the key.
            if (n == 0 || (!c.has && c.cell >= n)) {
                // Nothing to delete: the document still gets the key, so that compare can show it
                // changed nothing.
                m_doc.deleteKey();
                return;
            }
            const qint64 first = c.has ? low() : c.cell;
            const qint64 count = c.has ? selectedCount() : 1;
            m_doc.deleteKey();
            splice(first, count, {});
            drop();
            moveTo(first);
            clamp();
            return edited(before);
        }
        // Backspace in overwrite mode removes nothing and makes no step: from the low nibble of 5
        // it goes to its high nibble, from there to 4. It drops the selection, except at the very
        // start, where nothing happens.
        if (!m_model.insertMode) {
            if (c.cell == 0 && !c.lowNibble) {
                m_doc.backspaceKey();
                return;
            }
            m_doc.backspaceKey();
            const qint64 cell = c.lowNibble ? c.cell : c.cell - 1;
            drop();
            moveTo(cell);
            clamp();
            return;
        }
        if (!c.has && c.cell == 0) {
            m_doc.backspaceKey();
            return;
        }
        const qint64 first = c.has ? low() : c.cell - 1;
        const qint64 count = c.has ? selectedCount() : 1;
        m_doc.backspaceKey();
        splice(first, count, {});
        drop();
        moveTo(first);
        clamp();
        edited(before);
    }

    QByteArray bytesAt(qint64 at, qint64 count) const {
        QByteArray bytes;
        for (qint64 i = at; i < at + count && i < length(); ++i)
            bytes.append(char(m_model.cells[size_t(i)].byte));
        return bytes;
    }

    QString compare() const {
        const auto where = [&](const QString& what) {
            return QStringLiteral("operation %1: %2").arg(m_last).arg(what);
        };
        if (m_replaceMismatch) return where(QStringLiteral("replacement count"));
        // Lengths are checked first, since the loop below uses the model's length to index the
        // document.
        if (m_doc.dataLength() != length())
            return where(QStringLiteral("length %1, model %2").arg(m_doc.dataLength()).arg(length()));
        if (m_doc.arrivalTimes().length() != length())
            return where(QStringLiteral("times cover another length"));
        qint64 previousTime = No;
        qint64 previousLast = No;
        std::optional<qint64> gapBefore;
        for (qint64 i = 0; i < length(); ++i) {
            const Cell& cell = m_model.cells[size_t(i)];
            const auto burst = m_doc.arrivalTimes().lookup(i);
            const Cell actual{m_doc.byteAt(i), burst ? burst->time : No, burst ? burst->last : No,
                              m_doc.isByteChanged(i), m_doc.originOf(i).value_or(NoOrigin)};
            if (!(actual == cell))
                return where(QStringLiteral("byte %1: %2/%3..%4/%5 from %6, model %7/%8..%9/%10 from %11")
                                 .arg(i)
                                 .arg(actual.byte)
                                 .arg(actual.time)
                                 .arg(actual.last)
                                 .arg(actual.mark)
                                 .arg(actual.origin)
                                 .arg(cell.byte)
                                 .arg(cell.time)
                                 .arg(cell.last)
                                 .arg(cell.mark)
                                 .arg(cell.origin));
            // From the last read of the nearest earlier burst with another first read.
            if (cell.time != No && cell.time != previousTime) {
                // A burst of 1002..1004 followed by one at 1007 has the gap 3; the first burst has
                // none. Untimed bytes between them are passed over.
                gapBefore = previousTime == No ? std::optional<qint64>() : cell.time - previousLast;
                previousTime = cell.time;
            }
            if (cell.time != No) {
                // burst has a value here, as the cells were equal and the model's time is set.
                if (burst->sincePrevious != gapBefore)
                    return where(QStringLiteral("byte %1: gap to the burst before").arg(i));
                previousLast = cell.last;
            }
        }
        const HexCaret& c = m_doc.caret();
        const Caret actual{c.cell(),         c.onLowNibble(),    c.inCharPane(),
                           c.hasSelection(), c.selectionStart(), c.selectionEnd()};
        if (!(actual == m_model.caret))
            return where(
                QStringLiteral("caret %1%2%3 selection %4 %5..%6, model %7%8%9 selection %10 %11..%12")
                    .arg(actual.cell)
                    .arg(actual.lowNibble ? "L" : "")
                    .arg(actual.inCharPane ? "C" : "")
                    .arg(actual.has)
                    .arg(actual.anchor)
                    .arg(actual.end)
                    .arg(m_model.caret.cell)
                    .arg(m_model.caret.lowNibble ? "L" : "")
                    .arg(m_model.caret.inCharPane ? "C" : "")
                    .arg(m_model.caret.has)
                    .arg(m_model.caret.anchor)
                    .arg(m_model.caret.end));
        if (m_doc.canUndo() != !m_undo.empty()) return where(QStringLiteral("undo available"));
        if (m_doc.canRedo() != m_redo.has_value()) return where(QStringLiteral("redo available"));
        if (size_t(m_doc.model().undoStepCount()) != m_undo.size())
            return where(QStringLiteral("undo steps"));
        // A single step may exceed the bound, so the test starts at two.
        if (m_undo.size() > 1 && m_doc.model().undoAccountedBytes() > m_doc.maxUndo())
            return where(QStringLiteral("history past its bound"));
        if (m_doc.isModified() != m_model.modified) return where(QStringLiteral("Modified flag"));
        return {};
    }

    // The changes the step told, applied in turn to the bytes before it, must name every byte
    // that differs after it and lie inside the data; Modified is told once when it flipped.
    QString compareChanges(const State& old) const {
        const auto where = [&](const QString& what) {
            return QStringLiteral("operation %1: %2").arg(m_last).arg(what);
        };
        // Told once when the flag flipped and not at all otherwise, unless the step saved and
        // reopened.
        if (!m_modifiedToldFreely && m_modifiedTold != (old.modified != m_model.modified ? 1 : 0))
            return where(QStringLiteral("Modified told %1 times").arg(m_modifiedTold));
        std::vector<std::optional<Cell>> told(old.cells.begin(), old.cells.end());
        for (const HexChange& c : m_changes) {
            // Each change counts positions in the data left by the changes before it, so it is
            // checked against told as it stands, ahead of the erase.
            if (c.position < 0 || c.removed < 0 || c.inserted < 0 ||
                c.position + c.removed > qint64(told.size()))
                return where(QStringLiteral("change %1 -%2 +%3 past the data of %4")
                                 .arg(c.position)
                                 .arg(c.removed)
                                 .arg(c.inserted)
                                 .arg(told.size()));
            // Inserted places become unknown: with 5 cells, position 1, 2 removed and 3 inserted
            // leave 6 places, 1..3 unknown and the old cells 3 and 4 at 4 and 5.
            told.erase(told.begin() + c.position, told.begin() + c.position + c.removed);
            told.insert(told.begin() + c.position, size_t(c.inserted), std::nullopt);
        }
        if (qint64(told.size()) != length())
            return where(QStringLiteral("changes leave %1 bytes, not %2").arg(told.size()).arg(length()));
        for (qint64 i = 0; i < length(); ++i) {
            // A place named by a change may hold anything; naming too much is accepted, naming too
            // little is not.
            if (!told[size_t(i)]) continue;
            Cell was = *told[size_t(i)];
            // Marks set outside an edit are told as a state of their own.
            if (m_marksTold) was.mark = m_model.cells[size_t(i)].mark;
            if (!(was == m_model.cells[size_t(i)]))
                return where(QStringLiteral("byte %1 changed untold").arg(i));
        }
        return {};
    }

    std::function<quint32(quint32)> m_next;
    QString m_folder; // where a walk saves; none: it does not
    HexDocument m_doc;
    State m_model;
    std::vector<State> m_undo;
    // The step taken back by the last undo: on redo, before goes back on m_undo and after becomes
    // the model.
    struct Redo {
        State before;
        State after;
    };
    std::optional<Redo> m_redo;
    std::vector<HexChange> m_changes; // told during the step
    int m_modifiedTold = 0;
    qint64 m_dropped = 0;
    bool m_marksTold = false;
    bool m_modifiedToldFreely = false;
    qint64 m_clock = 1000;
    qint64 m_stream = 0; // the received stream's next position
    int m_last = -1;
    bool m_replaceMismatch = false;
};
