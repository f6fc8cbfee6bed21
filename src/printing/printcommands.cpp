/*
 * Offers printing and printer setup as command entries whose handlers call back into this object,
 * so it must outlive the list it returns. Both work on the shell context's one printer, so what
 * the setup dialog changes applies to later prints.
 */
#include "printing/printcommands.h"

#include "hexview/widget/hexeditor.h"
#include "printing/stderrecho.h"
#include "printing/uprinting.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <optional>

PrintCommands::PrintCommands(THexEditorEx& view, ShellContext context)
    : m_view(view)
    , m_context(std::move(context)) {}

PrintCommands::~PrintCommands() = default;

QList<Command> PrintCommands::commands() {
    // The state handler keeps a reference to this document and asks for its length on every call,
    // so Print is enabled only while there is data.
    const HexDocument& doc = m_view.document();
    return {
        {"acFilePrint", "File", QStringLiteral("Print..."), QStringLiteral("Print Data"),
         QStringLiteral("Ctrl+P"), CommandImage::Print, [this] { acFilePrintExecute(); },
         [&doc] { return CommandState{doc.dataLength() > 0}; }},
        {"acFilePrintSetup", "File", QStringLiteral("Print Setup..."),
         QStringLiteral("Change printer options"), QString(), CommandImage::PrintSetup,
         [this] { acFilePrintSetupExecute(); }},
    };
}

void PrintCommands::acFilePrintExecute() {
    ShowPrintWindow(m_view, m_context.action(QStringLiteral("acFilePrintSetup")), false);
}

void PrintCommands::acFilePrintSetupExecute() {
    QPrintDialog dialog(&m_context.printer(), m_context.dialogParent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    // Setup only chooses the printer; a "Print" button would promise a print that never comes.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    // The result is not needed: the dialog writes accepted settings into the printer itself.
    dialog.exec();
}

bool PrintCommands::ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint) {
    // Lives until the function returns, so messages shown while an unattended print runs are
    // echoed too.
    std::optional<StderrEcho> echo;
    if (autoPrint) echo.emplace();
    return ::ShowPrintWindow(view, setupCommand, autoPrint, m_context.printer(), m_context.dialogParent);
}
