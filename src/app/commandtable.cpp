// ActionList1: the command table. Each subsystem declares its commands; the shell makes an
// action of each, runs it under the guard and asks it for its state in the idle refresh.

#include "app/umain.h"

#include "core/guard.h"
#include "document/filecommands.h"
#include "document/searchcommands.h"
#include "printing/printcommands.h"
#include "view/ucustomtranslation.h"
#include "view/viewcommands.h"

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

// Works in three steps: gather the rows, make the actions, then point the window's members at
// them. The subsystem objects and the incoming view must exist before this runs, since they are
// dereferenced while the rows are gathered.
void TfmMain::createCommands() {
    QList<Command> table;
    table << m_fileCommands->commands() << m_printCommands->commands() << shellCommands()
          << m_searchCommands->commands() << m_customTranslation->commands() << m_viewCommands->commands();
    // This row stops at its image and gives no handler, so newCommand() puts the action among
    // those without one.
    table << Command{"acViewOptions",
                     "View",
                     QStringLiteral("Options..."),
                     QStringLiteral("Change editor options"),
                     QStringLiteral("Ctrl+Shift+O"),
                     CommandImage::Options};
    for (const Command& c : std::as_const(table))
        newCommand(c);
    // The window design's member for each command it names.
    static const struct {
        const char* name;
        // A pointer to a data member: it says which field of the window to fill, not which action
        // goes in it.
        QAction* TfmMain::*member;
    } DesignMembers[] = {
        {"acFileNew", &TfmMain::acFileNew},
        {"acFileOpen", &TfmMain::acFileOpen},
        {"acFileSave", &TfmMain::acFileSave},
        {"acFileSaveAs", &TfmMain::acFileSaveAs},
        {"acFilePrint", &TfmMain::acFilePrint},
        {"acFilePrintSetup", &TfmMain::acFilePrintSetup},
        {"acFileExit", &TfmMain::acFileExit},
        {"acEditUndo", &TfmMain::acEditUndo},
        {"acEditRedo", &TfmMain::acEditRedo},
        {"acEditCut", &TfmMain::acEditCut},
        {"acEditCopy", &TfmMain::acEditCopy},
        {"acEditPaste", &TfmMain::acEditPaste},
        {"acEditInsertNibble", &TfmMain::acEditInsertNibble},
        {"acEditDeleteNibble", &TfmMain::acEditDeleteNibble},
        {"acEditSelectAll", &TfmMain::acEditSelectAll},
        {"acEditFind", &TfmMain::acEditFind},
        {"acEditFindNext", &TfmMain::acEditFindNext},
        {"acEditReplace", &TfmMain::acEditReplace},
        {"acEditConvert", &TfmMain::acEditConvert},
        {"acEditGoto", &TfmMain::acEditGoto},
        {"acViewTranslationEditCustom", &TfmMain::acViewTranslationEditCustom},
        {"acViewOffsetEditFormat", &TfmMain::acViewOffsetEditFormat},
        {"acViewOffsetHex", &TfmMain::acViewOffsetHex},
        {"acViewOffsetDec", &TfmMain::acViewOffsetDec},
        {"acViewOffsetOct", &TfmMain::acViewOffsetOct},
        {"acViewBytesPerRow", &TfmMain::acViewBytesPerRow},
        {"acViewBytesPerColumn", &TfmMain::acViewBytesPerColumn},
        {"acViewBytesPerUnit", &TfmMain::acViewBytesPerUnit},
        {"acViewBytesPerBlock", &TfmMain::acViewBytesPerBlock},
        {"acViewReadOnlyView", &TfmMain::acViewReadOnlyView},
        {"acViewUnicode", &TfmMain::acViewUnicode},
        {"acViewUnicodeBE", &TfmMain::acViewUnicodeBE},
        {"acViewOptions", &TfmMain::acViewOptions},
    };
    // Has to follow the loop that makes the actions, as command() would find nothing before it.
    // For the row "acEditUndo" the action of that name is stored in the member acEditUndo. A name
    // missing from the table would leave its member null, so a command renamed in a subsystem must
    // be renamed here too.
    for (const auto& design : DesignMembers)
        this->*design.member = command(QString::fromLatin1(design.name));
}
