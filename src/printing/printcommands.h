#pragma once
// The print command: the print window with its live preview (uprinting) and the print job
// with its progress dialog (uprintprogress), also unattended from the command line.

#include <functional>

class QAction;
class QPrinter;
class QWidget;
class THexEditorEx;

class PrintCommands {
public:
    // `printer` is the window's printer that Print Setup configures; `setupCommand` is the
    // Print Setup command the print window offers as its printer-setup button.
    PrintCommands(THexEditorEx& view, std::function<QPrinter&()> printer, QAction* setupCommand,
                  QWidget* dialogParent);
    ~PrintCommands();

    void acFilePrintExecute();
    // Shows the print window for `view`; with `autoPrint` it prints at once and closes.
    // True when the last print job started from the window printed.
    bool ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint);

private:
    THexEditorEx& m_view;
    std::function<QPrinter&()> m_printer;
    QAction* m_setupCommand;
    QWidget* m_dialogParent;
};
