#include "printing/printcommands.h"

#include "hexview/widget/hexeditor.h"

PrintCommands::PrintCommands(THexEditorEx& view, std::function<QPrinter&()> printer, QAction* setupCommand,
                             QWidget* dialogParent)
    : m_view(view)
    , m_printer(std::move(printer))
    , m_setupCommand(setupCommand)
    , m_dialogParent(dialogParent) {}

PrintCommands::~PrintCommands() = default;

void PrintCommands::acFilePrintExecute() {
    ShowPrintWindow(m_view, m_setupCommand, false);
}

void PrintCommands::ShowPrintWindow(THexEditorEx&, QAction*, bool) {}
