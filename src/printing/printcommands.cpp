#include "printing/printcommands.h"

#include "hexview/widget/hexeditor.h"
#include "printing/stderrecho.h"
#include "printing/uprinting.h"

#include <optional>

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

bool PrintCommands::ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint) {
    std::optional<StderrEcho> echo;
    if (autoPrint) echo.emplace();
    return ::ShowPrintWindow(view, setupCommand, autoPrint, m_printer(), m_dialogParent);
}
