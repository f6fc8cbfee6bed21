// ActionList1: the command table. Each subsystem declares its commands; the shell makes an
// action of each, runs it under the guard and asks it for its state in the idle refresh.

#include "app/umain.h"

#include "core/guard.h"
#include "document/editcommands.h"
#include "document/filecommands.h"
#include "document/searchcommands.h"
#include "hexview/widget/hexeditor.h"
#include "printing/printcommands.h"
#include "timeline/exportcommands.h"
#include "timeline/timelinecommands.h"
#include "view/ucustomtranslation.h"
#include "view/viewcommands.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>

// Searches in table order for an exact, case-sensitive name and returns the first match, or null
// for an unknown name. It can find an action only after newCommand() has appended it to
// ActionList1.
QAction* TfmMain::command(const QString& name) const {
    for (QAction* action : ActionList1)
        if (action->objectName() == name) return action;
    return nullptr;
}

// Turns one table row into an action owned by the window and enters it in the lists that other
// code works from: ActionList1 for lookup by name, m_commandStates for the refresh, and
// m_commandsWithoutHandler for rows that cannot run.
QAction* TfmMain::newCommand(const Command& command) {
    auto* action = new QAction(command.caption, this);
    action->setObjectName(QString::fromLatin1(command.name));
    action->setProperty("category", QString::fromLatin1(command.category));
    action->setProperty("hint", command.hint);
    action->setProperty("imageIndex", int(command.image));
    // A negative tag means the row has none. The property then stays unset, which a reader can
    // tell apart from a real tag of 0.
    if (command.tag >= 0) action->setProperty("tag", command.tag);
    action->setToolTip(command.hint);
    action->setStatusTip(command.hint);
    action->setShortcut(QKeySequence(command.shortcut));
    const int image = int(command.image);
    // An image index outside the list leaves the action without an icon instead of reading past
    // the end of ImageList1.
    if (image >= 0 && image < ImageList1.size()) action->setIcon(ImageList1.at(image));
    // The idle refresh sets the checks from the view, so a group only has to draw radio
    // marks and keep one item per click.
    action->setCheckable(command.checkable);
    if (command.radioGroup) {
        // The reference points into the map: the first row naming a group finds a null entry
        // there, and the assignment below stores the new group in place. Later rows with the same
        // name join that group.
        QActionGroup*& group = m_radioGroups[QString::fromLatin1(command.radioGroup)];
        if (!group) group = new QActionGroup(this);
        group->addAction(action);
    }
    // The handler is copied into the lambda because the row belongs to a table local to
    // createCommands(), which is gone by the time the user triggers the action.
    if (command.run)
        connect(action, &QAction::triggered, this, [run = command.run] { guarded(run); });
    else
        // The command system disables commands that have no handler.
        m_commandsWithoutHandler.append(action);
    // Rows without a state function are left out, so the refresh has nothing to call for them.
    if (command.state) m_commandStates.push_back({action, command.state});
    ActionList1.append(action);
    return action;
}

QList<Command> TfmMain::commandTable() {
    QList<Command> table;
    const QList<Command> edit = m_editCommands->commands();
    constexpr int editing = EditCommands::editingCommandCount();
    // The table's Edit group: editing, then search, then Convert and Goto.
    table << m_fileCommands->commands() << m_timelineExport->commands() << m_printCommands->commands()
          << exitCommand() << edit.mid(0, editing) << m_searchCommands->commands() << edit.mid(editing)
          << m_customTranslation->commands() << m_viewCommands->commands() << m_timeline->commands();
    table << Command{"acViewOptions",
                     "View",
                     QStringLiteral("Options..."),
                     QStringLiteral("Change editor options"),
                     QStringLiteral("Ctrl+Shift+O"),
                     CommandImage::Options};
    return table;
}

void TfmMain::createCommands() {
    for (const Command& c : commandTable())
        newCommand(c);
    // The window design's member for each command the shell reads through one.
    static const struct {
        const char* name;
        QAction* TfmMain::*member;
    } DesignMembers[] = {
        {"acFilePrintSetup", &TfmMain::acFilePrintSetup},
        {"acEditCut", &TfmMain::acEditCut},
        {"acEditCopy", &TfmMain::acEditCopy},
        {"acEditPaste", &TfmMain::acEditPaste},
        {"acEditSelectAll", &TfmMain::acEditSelectAll},
    };
    for (const auto& design : DesignMembers)
        this->*design.member = command(QString::fromLatin1(design.name));
}

void TfmMain::bindButton(const ButtonCommand& command) {
    auto* button = findChild<QAbstractButton*>(QString::fromLatin1(command.name));
    Q_ASSERT(button);
    button->setText(command.caption);
    if (command.run) connect(button, &QAbstractButton::clicked, this, [run = command.run] { guarded(run); });
    if (command.state) m_buttonStates.push_back({button, command.state});
}

void TfmMain::refreshButtons() {
    for (const auto& [button, state] : m_buttonStates) {
        const ButtonState now = state();
        if (button->text() != now.caption) button->setText(now.caption);
        if (button->toolTip() != now.toolTip) button->setToolTip(now.toolTip);
    }
}

Command TfmMain::exitCommand() {
    return {"acFileExit", "File", QStringLiteral("Exit"), QStringLiteral("Close"), QStringLiteral("Alt+F4"),
            CommandImage::None, [this] { close(); }};
}

// The outgoing view's context menu does the clipboard commands on the outgoing view.
void TfmMain::MenuItem14Click() {
    outhex->cutToClipboard();
}
void TfmMain::MenuItem15Click() {
    outhex->copyToClipboard();
}
void TfmMain::MenuItem16Click() {
    outhex->pasteFromClipboard();
}
void TfmMain::MenuItem18Click() {
    outhex->document().selectAll();
}
