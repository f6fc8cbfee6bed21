#pragma once
// Keyboard input of the hex view as a short chain of handlers (navigation, bookmarks,
// clipboard, undo, hex digits, characters, editing keys), each taking the keys it knows.

class QKeyEvent;
class THexEditor;

// Whether the view claims the key before the window's shortcuts see it. Ctrl+letter
// combinations and function keys are left to the window's actions.
bool hexEditorTakesShortcut(const QKeyEvent* event);

// Offers the key to each handler in turn; false when none took it.
bool runHexKeyChain(THexEditor& editor, QKeyEvent* event);

// The bookmark slot 0..9 of a digit key, also with Shift held (which on most layouts turns
// the digit into a symbol); -1 for other keys.
int bookmarkSlotOfKey(const QKeyEvent* event);
