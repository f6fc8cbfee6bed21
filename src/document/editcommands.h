#pragma once
// The Edit menu's editing commands on the incoming view: Undo, Redo, Cut, Copy, Paste, the
// nibble commands, Select All, Convert and Goto, with the Goto text they remember for as
// long as the window that owns this object.

#include "core/command.h"

#include <QString>

class THexEditorEx;

class EditCommands {
public:
    EditCommands(THexEditorEx& view, ShellContext context);
    ~EditCommands();

    // Undo to Select All, then Convert and Goto; the shell places the search commands
    // between the two groups (editingCommandCount() tells where).
    QList<Command> commands();
    static constexpr int editingCommandCount() { return 8; }

    void acEditUndoExecute();
    void acEditRedoExecute();
    void acEditCutExecute();
    void acEditCopyExecute();
    void acEditPasteExecute();
    void acEditSelectAllExecute();
    void acEditInsertNibbleExecute();
    void acEditDeleteNibbleExecute();
    void acEditConvertExecute();
    void acEditGotoExecute();

    // Asks the view again whether the clipboard can be pasted, only when the clipboard or the
    // view's read-only setting changed since the last time, so the idle pass stays cheap.
    void refreshPasteState(bool clipboardChanged);

    QString GotoText = QStringLiteral("+0x100");

private:
    THexEditorEx& m_view;
    ShellContext m_context;
    bool m_pasteCache = false;
    bool m_pasteCacheReadOnly = false;
    bool m_pasteCacheValid = false;
};
