#pragma once
// The print commands: Print Setup on the window's printer, and Print with the print window's
// live preview (uprinting) and the print job with its progress dialog (uprintprogress), also
// unattended from the command line.

#include "core/command.h"

class QAction;
class THexEditorEx;

class PrintCommands {
public:
    // The print window offers the Print Setup command (the context's action
    // "acFilePrintSetup") as its printer-setup button.
    PrintCommands(THexEditorEx& view, ShellContext context);
    ~PrintCommands();

    QList<Command> commands();

    void acFilePrintExecute();
    void acFilePrintSetupExecute();
    // Shows the print window for `view`; with `autoPrint` it prints at once and closes.
    // True when the last print job started from the window printed.
    bool ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint);

private:
    THexEditorEx& m_view;
    ShellContext m_context;
};
