#pragma once
// How the caret edits: the insert mode as set and the settings that forbid inserting or any
// edit. With HexCaret (cell, pane, nibble, selection) it is the cursor side of a document.

struct HexEditingModes {
    bool insertMode = true; // the InsertMode property as set
    bool allowInsertMode = true;
    bool readOnlyView = false;
    bool noSizeChange = false;
    // Whether typing inserts now.
    bool inserting() const { return insertMode && allowInsertMode && !readOnlyView && !noSizeChange; }
};
