// MainMenu1 and the three context menus that present the command table.

#include "app/umain.h"

#include "core/guard.h"
#include "hexview/widget/hexeditor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// The object name is more than a label: fill() in createMenus finds submenus by it, so the name
// given here and the string in an item list must match exactly. The parent owns the menu. An empty
// title also leaves the accessible name empty, so the context menus set theirs afterwards.
QMenu* newMenu(const QString& title, const char* name, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(name));
    // Assistive technology reads a menu's name from its title.
    menu->setAccessibleName(title);
    // Qt hides the tool tips of menu items unless the menu asks for them.
    menu->setToolTipsVisible(true);
    return menu;
}

// A menu item that shows a shared command's caption, image, shortcut and enabled state but
// runs its own click handler. Its shortcut is never matched by Qt (its only widget is a
// menu that no menu bar holds); the outgoing view's key routing takes those keys instead.
QAction* boundItem(const char* name, QAction* shared, QObject* parent) {
    auto* item = new QAction(parent);
    item->setObjectName(QString::fromLatin1(name));
    // QAction::changed does not say which property changed, so each one is compared and copied
    // where it differs. That keeps the item from announcing changes of its own when nothing is
    // new. Icons have no equality operator, hence the comparison of cache keys.
    const auto follow = [item, shared] {
        if (item->text() != shared->text()) item->setText(shared->text());
        if (item->shortcut() != shared->shortcut()) item->setShortcut(shared->shortcut());
        if (item->isEnabled() != shared->isEnabled()) item->setEnabled(shared->isEnabled());
        if (item->toolTip() != shared->toolTip()) item->setToolTip(shared->toolTip());
        if (item->icon().cacheKey() != shared->icon().cacheKey()) item->setIcon(shared->icon());
    };
    // The signal reports later changes; this first call takes over the state the command has now.
    follow();
    // With the item as context object the connection ends when the item is destroyed, so the
    // lambda cannot run on a dead item.
    QObject::connect(shared, &QAction::changed, item, follow);
    return item;
}

} // namespace

// Needs the commands and both hex views, so the constructor calls it after createViews and
// createCommands. It must also come before FormCreate, which inserts the translation commands into
// mnTranslation.
void TfmMain::createMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setAccessibleName(QStringLiteral("Main menu"));
    setMenuBar(MainMenu1);

    // Items by command name; "-" is a separator, a menu's object name puts that menu there.
    const auto fill = [this](QMenu* menu, std::initializer_list<const char*> items) {
        // A name is tried as a menu before it is looked up as a command. findChild searches the
        // window's whole object tree, so a submenu must already exist somewhere below the window
        // when a list names it; otherwise its name would go to command().
        for (const char* item : items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-"))
                menu->addSeparator();
            else if (QMenu* submenu = findChild<QMenu*>(name))
                menu->addMenu(submenu);
            else
                menu->addAction(command(name));
        }
    };
    QMenu* file = newMenu(QStringLiteral("File"), "mnFile", MainMenu1);
    fill(file, {"acFileNew", "acFileOpen", "-", "acFileSave", "acFileSaveAs", "acFileExportTimeline", "-",
                "acFilePrintSetup", "acFilePrint", "-", "acFileExit"});
    MainMenu1->addMenu(file);

    QMenu* edit = newMenu(QStringLiteral("Edit"), "mnEdit", MainMenu1);
    fill(edit, {"acEditUndo", "acEditRedo", "-", "acEditCopy", "acEditCut", "acEditPaste", "-",
                "acEditInsertNibble", "acEditDeleteNibble", "acEditSelectAll", "-", "acEditFind",
                "acEditFindNext", "acEditReplace", "-", "acEditConvert", "-", "acEditGoto"});
    MainMenu1->addMenu(edit);

    QMenu* view = newMenu(QStringLiteral("View"), "mnView", MainMenu1);
    // FormCreate puts the six translation commands in front of the separator.
    mnTranslation = newMenu(QStringLiteral("Character Translation"), "mnTranslation", view);
    fill(mnTranslation, {"-", "acViewTranslationEditCustom"});
    // No pointer to this menu or the next is kept: the View menu owns them, and the fill of that
    // menu below finds them by object name.
    fill(newMenu(QStringLiteral("Offset Format"), "mnOffsetFormat", view),
         {"acViewOffsetHex", "acViewOffsetDec", "acViewOffsetOct", "-", "acViewOffsetEditFormat"});
    fill(newMenu(QStringLiteral("Unicode"), "mnUnicode", view), {"acViewUnicode", "acViewUnicodeBE"});
    // Filled last of the four, because its first three entries are the submenus built above.
    fill(view, {"mnTranslation", "mnOffsetFormat", "mnUnicode", "-", "acViewBytesPerRow",
                "acViewBytesPerColumn", "acViewBytesPerUnit", "acViewBytesPerBlock", "-",
                "acViewReadOnlyView", "-", "acViewTimeline", "-", "acViewOptions"});
    MainMenu1->addMenu(view);

    // The context menus belong to the window itself, as no menu bar holds them. This one carries
    // the shared commands directly, so a click here runs the same action as the main menu.
    PopupMenu1 = newMenu(QString(), "PopupMenu1", this);
    PopupMenu1->setAccessibleName(QStringLiteral("Incoming data menu"));
    fill(PopupMenu1,
         {"acEditUndo", "acEditRedo", "-", "acEditCut", "acEditCopy", "acEditPaste", "-", "acEditSelectAll"});

    PopupMenu2 = newMenu(QString(), "PopupMenu2", this);
    PopupMenu2->setAccessibleName(QStringLiteral("Offset menu"));
    fill(PopupMenu2, {"acViewOffsetHex", "acViewOffsetDec", "acViewOffsetOct", "-", "acViewOffsetEditFormat",
                      "-", "acViewBytesPerRow", "acViewBytesPerColumn", "-", "acViewReadOnlyView"});

    PopupMenu4 = newMenu(QString(), "PopupMenu4", this);
    PopupMenu4->setAccessibleName(QStringLiteral("Outgoing data menu"));
    // These four copy the look of the shared edit commands, but a click must reach the outgoing
    // view's handlers. The members are kept because popupItemForKey compares a pressed key with
    // their copied shortcuts. PopupMenu4 owns them.
    MenuItem14 = boundItem("MenuItem14", acEditCut, PopupMenu4);
    MenuItem15 = boundItem("MenuItem15", acEditCopy, PopupMenu4);
    MenuItem16 = boundItem("MenuItem16", acEditPaste, PopupMenu4);
    MenuItem18 = boundItem("MenuItem18", acEditSelectAll, PopupMenu4);
    PopupMenu4->addActions({MenuItem14, MenuItem15, MenuItem16});
    PopupMenu4->addSeparator();
    PopupMenu4->addAction(MenuItem18);
    // Mouse and keyboard meet here: a click in the menu emits triggered, and so does the trigger()
    // that eventFilter calls for a matching key in the outgoing view.
    connect(MenuItem14, &QAction::triggered, this, [this] { guarded([this] { MenuItem14Click(); }); });
    connect(MenuItem15, &QAction::triggered, this, [this] { guarded([this] { MenuItem15Click(); }); });
    connect(MenuItem16, &QAction::triggered, this, [this] { guarded([this] { MenuItem16Click(); }); });
    connect(MenuItem18, &QAction::triggered, this, [this] { guarded([this] { MenuItem18Click(); }); });

    // With this policy the view emits customContextMenuRequested instead of handling the menu
    // event itself; without it the connection below would stay silent.
    HexEditorEx1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so the viewport does the
    // mapping. Mapping from the editor would shift the menu by the viewport's offset inside it.
    connect(HexEditorEx1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(HexEditorEx1->viewport()->mapToGlobal(pos)); });
    // No request signal is connected for this menu; the incoming view is handed it and PopupMenu1
    // stays its general context menu.
    HexEditorEx1->setOffsetMenu(PopupMenu2);
    outhex->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(outhex, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu4->popup(outhex->viewport()->mapToGlobal(pos)); });
}
