#pragma once
// What a document tells its views and records: the account of one change to its bytes, and
// flags that name the states and display settings a change touched.

#include <QFlags>
#include <QMetaType>
#include <QtGlobal>

// At `position`, `removed` bytes gave way to `inserted` bytes. The bytes behind the change
// keep their values and move by inserted - removed. A Replace All reports one change that
// spans every replacement.
struct HexChange {
    qint64 position = 0;
    qint64 removed = 0;
    qint64 inserted = 0;
    // Nothing behind the change moved.
    bool inPlace() const { return removed == inserted; }
    bool operator==(const HexChange&) const = default;
};

// Document states besides the bytes.
enum class HexState : quint32 {
    Modified = 1 << 0,     // the changed flag
    FileState = 1 << 1,    // document name, has-file or file read-only flag
    Bookmarks = 1 << 2,    // drawn in the gutter
    Marks = 1 << 3,        // change marks outside an edit's own bytes
    EditingMode = 1 << 4,  // insert mode, read-only view, size lock: the caret's shape and cells
};
Q_DECLARE_FLAGS(HexStates, HexState)
Q_DECLARE_OPERATORS_FOR_FLAGS(HexStates)

// What a view shows differently: the rows that follow the data, and each display setting.
enum class HexLayoutChange : quint32 {
    Rows = 1 << 0,          // row count or gutter width, whatever moved them
    BytesPerRow = 1 << 1,   // the cells of a row
    BytesPerColumn = 1 << 2,
    BytesPerBlock = 1 << 3,
    BytesPerUnit = 1 << 4,  // caret and selection steps; offsets and the ruler may count in it
    RulerUnit = 1 << 5,     // offsets may count in it too
    RulerBase = 1 << 6,
    UnicodeChars = 1 << 7,  // the character pane's cells
    ByteOrder = 1 << 8,     // only while in Unicode mode, where it shows
    Translation = 1 << 9,   // the kind, or the custom tables while they are in use
    OffsetFormat = 1 << 10, // the gutter's text and width
    HexCase = 1 << 11,      // hex digits, offsets and ruler in lower case
    MaskChar = 1 << 12,
    SwapNibbles = 1 << 13,
};
Q_DECLARE_FLAGS(HexLayoutChanges, HexLayoutChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(HexLayoutChanges)

// Settings that move cells or the gutter: a view measures its layout again. The other
// settings draw the same cells differently.
inline constexpr HexLayoutChanges HexGeometryChanges =
    HexLayoutChange::BytesPerRow | HexLayoutChange::BytesPerColumn |
    HexLayoutChange::BytesPerBlock | HexLayoutChange::BytesPerUnit | HexLayoutChange::RulerUnit |
    HexLayoutChange::UnicodeChars | HexLayoutChange::OffsetFormat;

Q_DECLARE_METATYPE(HexChange)
