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

// Layout facts a view measures.
enum class HexLayoutChange : quint32 {
    Rows = 1 << 0,     // row count or gutter width, following the data length or insert mode
    Settings = 1 << 1, // a display setting: columns, units, characters, offsets, translation
};
Q_DECLARE_FLAGS(HexLayoutChanges, HexLayoutChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(HexLayoutChanges)

Q_DECLARE_METATYPE(HexChange)
