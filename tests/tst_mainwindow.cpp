// The main window's composition: command table, menus, toolbar, views, status bar and
// what assistive technology reads from them.

#include "tst_mainwindow_fixture.h"

#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "hexview/translation.h"
#include "ptypair.h"
#include "serial/seriallink.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Object names of a menu's items; "-" for a separator, "menu:<name>" for a submenu.
QStringList itemNames(const QMenu* menu) {
    QStringList names;
    for (QAction* action : menu->actions()) {
        // A submenu's entry is named after its menu rather than its action, so it is told apart
        // before the plain case.
        if (action->isSeparator())
            names << QStringLiteral("-");
        else if (action->menu())
            names << QStringLiteral("menu:") + action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Reads the name a screen reader would get. Missing interfaces and labels come back as marker
// texts, so a comparison fails with a readable value instead of a null pointer being used. The
// interface belongs to Qt's cache and is not deleted here.
QString accessibleName(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface) return QStringLiteral("<no interface>");
    // A drop-down list's name on Linux is its current text; its label relation names it.
    if (iface->role() == QAccessible::ComboBox) {
        // Each relation is a pair of the related interface and the kind of relation; the first
        // label's own name is the one wanted.
        const auto labels = iface->relations(QAccessible::Label);
        return labels.isEmpty() ? QStringLiteral("<no label>")
                                : labels.first().first->text(QAccessible::Name);
    }
    return iface->text(QAccessible::Name);
}

} // namespace

// Tests that need a window build a fresh one through MainWindowFixture, so they do not depend on
// each other's order. They find widgets by object name, call f.idle() where texts or states are
// brought up to date by the idle pass, and read f.ui.errors for the messages the window would have
// shown. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void commandTable_data();
    void commandTable();
    void translationCommands();
    void menus_data();
    void menus();
    void mainMenuTitles();
    void outgoingMenuFollowsSharedCommands();
    void outgoingMenuActsOnOutgoingView();
    void toolbarOrder();
    void toolbarSizes();
    void serialButtonsRunUnderTheGuard_data();
    void serialButtonsRunUnderTheGuard();
    void selectorsShowWholeEntries_data();
    void selectorsShowWholeEntries();
    void waitForLostDeviceShows_data();
    void waitForLostDeviceShows();
    void windowLayout();
    void firstStartFitsTheScreen();
    void statusPanelsDesign_data();
    void statusPanelsDesign();
    void sharedViewSettings_data();
    void sharedViewSettings();
    void accessibleNames_data();
    void accessibleNames();
    void accessibleNamesFollowChanges();
    void accessibleMenuItems();
    void applicationTitle();
    void printSetupKeepsItsPrinter();
};

void TestMainWindow::commandTable_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("image");

    // Puts the values in column order. QTest stores a plain string literal as a QString, so
    // literals fit the QString columns. An image of -1 stands for a command without an icon.
    const auto row = [](const char* name, const char* category, const char* caption, const char* hint,
                        const char* shortcut, int image) {
        QTest::newRow(name) << category << caption << hint << shortcut << image;
    };
    // The row name doubles as the command's object name: commandTable reads it back from the data
    // tag, so a row cannot be renamed freely.
    row("acFileNew", "File", "New", "New file", "Ctrl+N", 5);
    row("acFileOpen", "File", "Open...", "Open file", "Ctrl+O", 6);
    row("acFileSave", "File", "Save", "Save file", "Ctrl+S", 7);
    row("acFileSaveAs", "File", "Save As...", "Save file under a different name", "", 16);
    row("acFileExportTimeline", "File", "Export Timeline...", "Export the line's timeline as text or CSV", "",
        -1);
    row("acFilePrint", "File", "Print...", "Print Data", "Ctrl+P", 12);
    row("acFilePrintSetup", "File", "Print Setup...", "Change printer options", "", 17);
    row("acFileExit", "File", "Exit", "Close", "Alt+F4", -1);
    row("acEditUndo", "Edit", "Undo", "Undo last modification", "Ctrl+Z", 3);
    row("acEditRedo", "Edit", "Redo", "Revoke last undo", "Ctrl+Shift+Z", 4);
    row("acEditCut", "Edit", "Cut", "Cut selection to clipboard", "Ctrl+X", 0);
    row("acEditCopy", "Edit", "Copy", "Copy selection to clipboard", "Ctrl+C", 1);
    row("acEditPaste", "Edit", "Paste", "Paste clipboard contents", "Ctrl+V", 2);
    row("acEditInsertNibble", "Edit", "Insert Nibble", "Insert a half byte (nibble) at the current position",
        "Ctrl+Shift+I", -1);
    row("acEditDeleteNibble", "Edit", "Delete Nibble", "Delete a half byte (nibble) at the current position",
        "Ctrl+Shift+D", -1);
    row("acEditSelectAll", "Edit", "Select All", "Select all", "Ctrl+A", -1);
    row("acEditFind", "Edit", "Find...", "Find text or data", "Ctrl+F", 10);
    row("acEditFindNext", "Edit", "Find Next", "Repeat most recent find action", "F3", 11);
    row("acEditReplace", "Edit", "Replace...", "Replace data or text", "Ctrl+H", 18);
    row("acEditConvert", "Edit", "Convert...", "Convert Data", "", -1);
    row("acEditGoto", "Edit", "Goto...", "Goto position", "Ctrl+G", 15);
    row("acViewTranslationEditCustom", "View", "Edit Custom Character Translation...",
        "Edit custom translation", "", 19);
    row("acViewOffsetEditFormat", "View", "Edit Offset Format...", "", "", -1);
    row("acViewOffsetHex", "View", "Hex", "Hex offset", "", -1);
    row("acViewOffsetDec", "View", "Decimal", "Decimal offset", "", -1);
    row("acViewOffsetOct", "View", "Octal", "Octal offset", "", -1);
    row("acViewBytesPerRow", "View", "BPR", "Adjust bytes per row", "", -1);
    row("acViewBytesPerColumn", "View", "BPC", "Adjust bytes per column", "", -1);
    row("acViewBytesPerUnit", "View", "BPU", "Adjust bytes per unit", "", -1);
    row("acViewBytesPerBlock", "View", "BPB", "Adjust bytes per block", "", -1);
    row("acViewReadOnlyView", "View", "No Editing", "View files, do not allow to edit", "", -1);
    row("acViewUnicode", "View", "Unicode mode", "Switch unicode on/off", "", -1);
    row("acViewUnicodeBE", "View", "Big Endian", "Switch unicode BE/LE", "", -1);
    row("acViewTimeline", "View", "Timeline", "Show or hide the timeline of the line's events", "Ctrl+T", -1);
    row("acViewOptions", "View", "Options...", "Change editor options", "Ctrl+Shift+O", 9);
}

void TestMainWindow::commandTable() {
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, shortcut);
    QFETCH(int, image);

    MainWindowFixture f;
    f.create();
    // The row's name is the only link to the command; a name the window does not know fails at the
    // check below.
    QAction* action = f.command(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(action);
    // Design captions: no idle pass has run yet.
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(action->property("hint").toString(), hint);
    QCOMPARE(action->statusTip(), hint);
    // With no tool tip set, QAction derives one from its caption. A row with an empty hint, such
    // as acViewOffsetEditFormat, would therefore never have an empty tool tip, and the check is
    // left out for it.
    if (!hint.isEmpty()) QCOMPARE(action->toolTip(), hint);
    // An empty shortcut text gives an empty key sequence, which equals that of a command without a
    // shortcut.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->property("imageIndex").toInt(), image);
    QCOMPARE(action->icon().isNull(), image < 0);
    // Copies of a QIcon share their cache key, so equal keys show that this very entry of the
    // image list is used, without comparing pixels.
    if (image >= 0) QCOMPARE(action->icon().cacheKey(), f.window->ImageList1.at(image).cacheKey());
}

void TestMainWindow::translationCommands() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The declared commands in table order, then the translation commands, each once.
    QStringList declared;
    for (const Command& command : w.commandTable())
        declared << QString::fromLatin1(command.name);
    // Turning the array into a set drops repeated pointers, so the size check below proves that
    // all entries are different actions.
    QSet<QAction*> translations(w.TranslationCommands.begin(), w.TranslationCommands.end());
    QCOMPARE(translations.size(), TranslationKindCount);
    QStringList made;
    for (QAction* action : std::as_const(w.ActionList1))
        made << action->objectName();
    // The declared commands must lead the list in table order. What follows them is compared as a
    // set, so the translation commands may stand in any order.
    QCOMPARE(made.mid(0, declared.size()), declared);
    const QList<QAction*> rest = w.ActionList1.mid(declared.size());
    QCOMPARE(QSet<QAction*>(rest.begin(), rest.end()), translations);
    // A name used twice would make the set smaller than the list. This also catches a translation
    // command listed twice, which the set comparison above would miss.
    QCOMPARE(QSet<QString>(made.begin(), made.end()).size(), made.size());
    QActionGroup* group = w.TranslationCommands[0]->actionGroup();
    QVERIFY(group);
    // Exclusive means that checking one translation unchecks the one before it.
    QVERIFY(group->isExclusive());
    // The index is the translation kind itself: position, caption and tag must agree, because the
    // command finds its kind through them. The remaining checks hold the translation commands to
    // having no shortcut, icon, hint or category, unlike most of the declared ones.
    for (int k = 0; k < TranslationKindCount; ++k) {
        QAction* command = w.TranslationCommands[k];
        QCOMPARE(command->text(), TranslationNames[k]);
        QCOMPARE(command->property("tag").toInt(), k);
        QVERIFY(command->shortcut().isEmpty());
        QVERIFY(command->icon().isNull());
        QVERIFY(command->statusTip().isEmpty());
        QVERIFY(command->property("category").toString().isEmpty());
        QVERIFY(command->isCheckable());
        QCOMPARE(command->actionGroup(), group);
    }
    QCOMPARE(w.TranslationCommands[0]->text(), QStringLiteral("Windows"));
    QCOMPARE(w.TranslationCommands[5]->text(), QStringLiteral("Custom Translation"));

    // Each command sets its own kind on the incoming view.
    w.TranslationCommands[3]->trigger();
    // Going to another kind and back to kind 0 shows that each trigger takes effect, since kind 0
    // is also the setting a new view starts with.
    QCOMPARE(f.incoming().display().translation(), tkMac);
    w.TranslationCommands[0]->trigger();
    QCOMPARE(f.incoming().display().translation(), tkAsIs);
    QVERIFY(f.ui.errors.isEmpty());
}

// Expected entries in display order, in the notation of itemNames: "-" for a separator and a
// "menu:" prefix for a submenu. A command added to a menu, or moved within it, has to be entered
// here at the same place.
void TestMainWindow::menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("File") << "mnFile" << QStringList{"acFileNew",  "acFileOpen",       "-",
                                                     "acFileSave", "acFileSaveAs",     "acFileExportTimeline",
                                                     "-",          "acFilePrintSetup", "acFilePrint",
                                                     "-",          "acFileExit"};
    QTest::newRow("Edit") << "mnEdit"
                          << QStringList{"acEditUndo",
                                         "acEditRedo",
                                         "-",
                                         "acEditCopy",
                                         "acEditCut",
                                         "acEditPaste",
                                         "-",
                                         "acEditInsertNibble",
                                         "acEditDeleteNibble",
                                         "acEditSelectAll",
                                         "-",
                                         "acEditFind",
                                         "acEditFindNext",
                                         "acEditReplace",
                                         "-",
                                         "acEditConvert",
                                         "-",
                                         "acEditGoto"};
    QTest::newRow("View") << "mnView"
                          << QStringList{"menu:mnTranslation",
                                         "menu:mnOffsetFormat",
                                         "menu:mnUnicode",
                                         "-",
                                         "acViewBytesPerRow",
                                         "acViewBytesPerColumn",
                                         "acViewBytesPerUnit",
                                         "acViewBytesPerBlock",
                                         "-",
                                         "acViewReadOnlyView",
                                         "-",
                                         "acViewTimeline",
                                         "-",
                                         "acViewOptions"};
    // Built back to front at position 0, so kind 0 ends on top.
    QTest::newRow("Character Translation") << "mnTranslation"
                                           << QStringList{"TranslationCommand0",
                                                          "TranslationCommand1",
                                                          "TranslationCommand2",
                                                          "TranslationCommand3",
                                                          "TranslationCommand4",
                                                          "TranslationCommand5",
                                                          "-",
                                                          "acViewTranslationEditCustom"};
    QTest::newRow("Offset Format") << "mnOffsetFormat"
                                   << QStringList{"acViewOffsetHex", "acViewOffsetDec", "acViewOffsetOct",
                                                  "-", "acViewOffsetEditFormat"};
    QTest::newRow("Unicode") << "mnUnicode" << QStringList{"acViewUnicode", "acViewUnicodeBE"};
    // Cut stands before Copy here, while the Edit menu has them the other way round; the two lists
    // are not interchangeable.
    QTest::newRow("PopupMenu1") << "PopupMenu1"
                                << QStringList{"acEditUndo", "acEditRedo",  "-", "acEditCut",
                                               "acEditCopy", "acEditPaste", "-", "acEditSelectAll"};
    QTest::newRow("PopupMenu2") << "PopupMenu2"
                                << QStringList{"acViewOffsetHex",
                                               "acViewOffsetDec",
                                               "acViewOffsetOct",
                                               "-",
                                               "acViewOffsetEditFormat",
                                               "-",
                                               "acViewBytesPerRow",
                                               "acViewBytesPerColumn",
                                               "-",
                                               "acViewReadOnlyView"};
    // These entries are actions of this menu's own, not the shared Edit commands.
    // outgoingMenuFollowsSharedCommands ties each of them to its command.
    QTest::newRow("PopupMenu4") << "PopupMenu4"
                                << QStringList{"MenuItem14", "MenuItem15", "MenuItem16", "-", "MenuItem18"};
}

void TestMainWindow::menus() {
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The search covers children at any depth, so submenus and popup menus are found by the same
    // call as the main menus.
    auto* found = w.findChild<QMenu*>(menu);
    QVERIFY(found);
    QCOMPARE(itemNames(found), items);
}

void TestMainWindow::mainMenuTitles() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QStringList titles;
    for (QAction* a : part<QMenuBar>(w, "MainMenu1")->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"File", "Edit", "View"}));
    QCOMPARE(part<QMenu>(w, "mnTranslation")->title(), QStringLiteral("Character Translation"));
    QCOMPARE(w.findChild<QMenu*>("mnOffsetFormat")->title(), QStringLiteral("Offset Format"));
    QCOMPARE(w.findChild<QMenu*>("mnUnicode")->title(), QStringLiteral("Unicode"));
    // With this policy a view does not open a menu by itself but signals the request, which leaves
    // the choice of menu to the window.
    QCOMPARE(part<THexEditorEx>(w, "HexEditorEx1")->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(part<THexEditorEx>(w, "outhex")->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestMainWindow::outgoingMenuFollowsSharedCommands() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // Each entry of the outgoing view's menu beside the shared command whose look and state it has
    // to mirror.
    const std::pair<QAction*, QAction*> pairs[] = {
        {part<QAction>(w, "MenuItem14"), w.command("acEditCut")},
        {part<QAction>(w, "MenuItem15"), w.command("acEditCopy")},
        {part<QAction>(w, "MenuItem16"), w.command("acEditPaste")},
        {part<QAction>(w, "MenuItem18"), w.command("acEditSelectAll")}};
    for (auto [item, shared] : pairs) {
        QCOMPARE(item->text(), shared->text());
        QCOMPARE(item->shortcut(), shared->shortcut());
        // Only the presence of an icon is compared, not which icon it is.
        QCOMPARE(item->icon().isNull(), shared->icon().isNull());
        // No idle pass runs between the switch and the check, so the entry has to follow its
        // command at once. Switching both ways shows that it is not simply stuck in one state.
        shared->setEnabled(false);
        QVERIFY(!item->isEnabled());
        shared->setEnabled(true);
        QVERIFY(item->isEnabled());
    }
}

// The outgoing menu's entries must work on the outgoing view even though the incoming view holds
// data too. The lengths differ, 4 bytes against 6, so an action that reached the wrong view shows
// in the numbers.
void TestMainWindow::outgoingMenuActsOnOutgoingView() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 4);
    f.append(f.outgoing(), 6, 'a');
    // Starts with nothing selected, so the selection of 6 checked below can only come from the
    // menu entry.
    f.outgoing().clearSelection();
    // Triggering a disabled action does nothing, so the idle pass first lets the commands settle
    // to the new data and selection.
    f.idle();

    part<QAction>(w, "MenuItem18")->trigger();
    QCOMPARE(f.outgoing().caret().selectionLength(), 6);
    QCOMPARE(f.incoming().caret().selectionLength(), 4);

    part<QAction>(w, "MenuItem15")->trigger(); // copy
    part<QAction>(w, "MenuItem14")->trigger(); // cut
    // The cut empties the outgoing view from 6 bytes to 0, while the incoming view keeps its 4.
    QCOMPARE(f.outgoing().dataLength(), 0);
    QCOMPARE(f.incoming().dataLength(), 4);
    f.idle();
    part<QAction>(w, "MenuItem16")->trigger(); // paste
    // The bytes were gone from the view after the cut, so getting all six back in order shows that
    // they went through the clipboard.
    QCOMPARE(f.outgoing().wholeData(), QByteArray("abcdef"));
    QCOMPARE(f.incoming().dataLength(), 4);
}

void TestMainWindow::toolbarOrder() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QStringList names;
    for (QAction* action : part<QToolBar>(w, "ToolBar1")->actions()) {
        // The toolbar has a widget for ordinary commands as well, namely their tool button, so
        // having a widget proves nothing. Only an action outside the command list is named by its
        // widget, as with ccb1 or Open_btn; a command is named by its own object name.
        if (action->isSeparator())
            names << "-";
        else if (QWidget* widget = part<QToolBar>(w, "ToolBar1")->widgetForAction(action);
                 widget && !w.ActionList1.contains(action))
            names << widget->objectName();
        else
            names << action->objectName();
    }
    QCOMPARE(names,
             (QStringList{"acFileNew",  "acFileOpen",     "acFileSave",    "acFilePrint", "-",
                          "acEditUndo", "acEditRedo",     "acEditCut",     "acEditCopy",  "acEditPaste",
                          "acEditFind", "acEditFindNext", "acEditReplace", "-",           "acViewOptions",
                          "ccb1",       "ccb2",           "ccb3",          "ccb4",        "ccb5",
                          "Open_btn",   "SpeedButton1"}));
}

// The design widths are lower limits here: a selector may be wider where the font or an entry
// needs it.
void TestMainWindow::selectorsShowWholeEntries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("designWidth");
    QTest::newRow("port") << "ccb1" << 68;
    QTest::newRow("baud rate") << "ccb2" << 65;
    QTest::newRow("data bits") << "ccb3" << 50;
    QTest::newRow("parity") << "ccb4" << 60;
    QTest::newRow("stop bits") << "ccb5" << 54;
}

void TestMainWindow::selectorsShowWholeEntries() {
    // A cut value reads as another one ("11520"): every entry fits in the font in use.
    QFETCH(QString, name);
    QFETCH(int, designWidth);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The port in use joins the port list; a pty's path is longer than the design width.
    PtyPair pty;
    QVERIFY(pty.isValid());
    // Opening by way of the window's own handler brings the long pty path into the port selector,
    // which is the hard case for the width.
    part<TComPort>(w, "cp")->setPort(pty.a());
    w.link().Open_btnClick();
    auto* box = part<TComComboBox>(w, name.toLatin1().constData());
    // Without entries the loop below would pass without checking anything.
    QVERIFY(box->count() > 0);
    QVERIFY(box->width() >= designWidth);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.rect = box->rect();
    option.frame = box->hasFrame();
    // The room for text is the edit field only, which the style makes smaller than the box by the
    // arrow and the frame. Comparing with the box's full width would let a cut entry pass.
    const QRect text =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i)
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->itemText(i)) <= text.width(),
                 qPrintable(box->itemText(i)));
    // Only the port selector repeats its value as a tool tip, so the full path can be read there
    // as well.
    if (name == QLatin1String("ccb1")) QCOMPARE(box->toolTip(), pty.a());
}

// The column names the event that ends the wait; waitForLostDeviceShows branches on its value.
void TestMainWindow::waitForLostDeviceShows_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("the device comes back") << QStringLiteral("plug");
    QTest::newRow("pressing Open") << QStringLiteral("press");
    QTest::newRow("picking another port") << QStringLiteral("port");
}

// Opens a port, pulls its device away and checks that the window says what it waits for; then one
// of three events ends the wait and every trace of it must be gone. The tool tip changes with the
// event itself, while the window title follows in the idle pass, so f.idle() comes before each
// look at the title.
void TestMainWindow::waitForLostDeviceShows() {
    QFETCH(QString, end);
    MainWindowFixture f;
    TfmMain& w = f.create();
    PtyPair pty;
    QVERIFY(pty.isValid());
    auto* cp = part<TComPort>(w, "cp");
    cp->setPort(pty.a());
    auto* open = part<QToolButton>(w, "Open_btn");
    open->click();
    QVERIFY(cp->connected());
    f.idle();
    QCOMPARE(open->toolTip(), QString());
    QCOMPARE(w.windowTitle(), QStringLiteral("Zarvix RS Analyzer"));

    // Unplugged: the button and the caption say what the program waits for.
    QVERIFY(pty.unplug());
    // The loss arrives through the event loop some time after the unplug, so the test keeps events
    // running for up to five seconds instead of checking once.
    QTRY_VERIFY_WITH_TIMEOUT(!open->toolTip().isEmpty(), 5000);
    QCOMPARE(open->toolTip(), QStringLiteral("Waiting for %1 to come back to open it again; press Open to "
                                             "stop waiting")
                                  .arg(pty.a()));
    QCOMPARE(open->text(), QStringLiteral("Open"));
    f.idle();
    QCOMPARE(w.windowTitle(), QStringLiteral("Zarvix RS Analyzer - waiting for %1").arg(pty.a()));

    if (end == QLatin1String("plug")) {
        QVERIFY(pty.plug());
        // Nobody presses Open here: the port has to open again by itself once the device is back.
        QTRY_VERIFY_WITH_TIMEOUT(cp->connected(), 5000);
        QCOMPARE(open->text(), QStringLiteral("Close"));
    } else if (end == QLatin1String("press")) {
        open->click(); // the device is still gone: the open fails with its own message
        QVERIFY(!cp->connected());
        // The failed open adds one message to the one the loss itself had already caused, which
        // makes 2.
        QCOMPARE(f.ui.errors.size(), 2);
    } else {
        // Naming a different port is enough to end the wait; the test does not need that port to
        // exist.
        cp->setPort(pty.a() + QStringLiteral("-other"));
    }
    // Checked before the idle pass on purpose: the tool tip has to be cleared together with the
    // wait, not later.
    QCOMPARE(open->toolTip(), QString());
    f.idle();
    QCOMPARE(w.windowTitle(), QStringLiteral("Zarvix RS Analyzer"));
}

// Each row clicks one button and gives the number of messages, the Open button's caption and the
// bytes left in the incoming view. The view starts with 3 bytes, so 3 means untouched and 0 means
// cleared. Only the row that opens a real line expects the caption Close.
void TestMainWindow::serialButtonsRunUnderTheGuard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("realPort");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("incomingLength");
    QTest::newRow("Open on a missing port") << "Open_btn" << false << 1 << "Open" << qint64(3);
    QTest::newRow("Open on a line") << "Open_btn" << true << 0 << "Close" << qint64(3);
    QTest::newRow("Senden with the port closed") << "Button1" << false << 1 << "Open" << qint64(3);
    QTest::newRow("Clear All") << "SpeedButton1" << false << 0 << "Open" << qint64(0);
}

void TestMainWindow::serialButtonsRunUnderTheGuard() {
    // A failing click is one message and the window goes on; the Open button's caption is
    // there at once and the idle pass agrees with it.
    QFETCH(QString, button);
    QFETCH(bool, realPort);
    QFETCH(int, errors);
    QFETCH(QString, caption);
    QFETCH(qint64, incomingLength);
    MainWindowFixture f;
    TfmMain& w = f.create();
    PtyPair pty;
    auto* cp = part<TComPort>(w, "cp");
    if (realPort) {
        QVERIFY2(pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
        cp->setPort(pty.a());
    } else {
        // A path inside the fixture's own directory is missing on every machine, so the open fails
        // the same way everywhere and never touches a real device.
        cp->setPort(f.dir.filePath(QStringLiteral("no-such-port")));
    }
    f.append(f.incoming(), 3);
    // Gives the send button something to send, so the closed port is what makes that click fail.
    f.outgoing().appendBytes("hello", 5);

    // Button1 is a push button and the others are tool buttons; their common base class lets one
    // line click them all.
    part<QAbstractButton>(w, button.toLatin1().constData())->click();
    QCOMPARE(f.ui.errors.size(), errors);
    auto* open = part<QToolButton>(w, "Open_btn");
    QCOMPARE(open->text(), caption);
    // The same flag serves as the expectation because the one row with a real port is also the one
    // that opens it.
    QCOMPARE(cp->connected(), realPort);
    QCOMPARE(f.incoming().dataLength(), incomingLength);
    f.idle();
    // Looked at again after the idle pass, which could otherwise overwrite a caption set by the
    // click.
    QCOMPARE(open->text(), caption);
    QCOMPARE(open->toolTip(), QString());
    // The handler toggles, so this second call closes the line before the pty pair goes away.
    if (realPort) w.link().Open_btnClick();
}

void TestMainWindow::toolbarSizes() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The tool button of a command is made by the toolbar, so it is reached through the action it
    // stands for.
    auto* open =
        qobject_cast<QToolButton*>(part<QToolBar>(w, "ToolBar1")->widgetForAction(w.command("acFileOpen")));
    QVERIFY(open);
    QCOMPARE(open->width(), 24);
    QCOMPARE(open->toolTip(), QStringLiteral("Open file"));
    QCOMPARE(open->defaultAction(), w.command("acFileOpen"));
    // The design width is compared and not the actual one, which may be larger so that whole
    // entries fit, as selectorsShowWholeEntries checks.
    QCOMPARE(part<TComComboBox>(w, "ccb1")->designWidth(), 68);
    QCOMPARE(part<TComComboBox>(w, "ccb2")->designWidth(), 65);
    QCOMPARE(part<TComComboBox>(w, "ccb3")->designWidth(), 50);
    QCOMPARE(part<TComComboBox>(w, "ccb4")->designWidth(), 60);
    QCOMPARE(part<TComComboBox>(w, "ccb5")->designWidth(), 54);
    QCOMPARE(part<QToolButton>(w, "Open_btn")->size(), QSize(61, 22));
    QCOMPARE(part<QToolButton>(w, "Open_btn")->text(), QStringLiteral("Open"));
    QCOMPARE(part<QToolButton>(w, "SpeedButton1")->size(), QSize(61, 22));
    QCOMPARE(part<QToolButton>(w, "SpeedButton1")->text(), QStringLiteral("Clear All"));
    // Each selector is bound to one setting of the port. Swapping two of these would leave the
    // toolbar looking right while the boxes changed the wrong setting.
    QCOMPARE(part<TComComboBox>(w, "ccb1")->comProperty(), cpPort);
    QCOMPARE(part<TComComboBox>(w, "ccb2")->comProperty(), cpBaudRate);
    QCOMPARE(part<TComComboBox>(w, "ccb3")->comProperty(), cpDataBits);
    QCOMPARE(part<TComComboBox>(w, "ccb4")->comProperty(), cpParity);
    QCOMPARE(part<TComComboBox>(w, "ccb5")->comProperty(), cpStopBits);
    QCOMPARE(part<TComComboBox>(w, "ccb2")->currentText(), QStringLiteral("9600"));
}

// The design is wider than the test screen, so the window has to shrink on its first start. It is
// not enough that the frame fits: the send button, the status bar and the incoming view must be
// wholly visible too.
void TestMainWindow::firstStartFitsTheScreen() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    w.show();
    // The frame around the window is only known once the window system has shown it, so geometry
    // is read after this.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->availableGeometry();
    // Guards the test itself: on a screen 971 pixels wide or more the window would fit without
    // shrinking, and the checks below would prove nothing.
    QVERIFY2(screen.width() < 967 + 4, "the test screen is meant to be narrower than the design");
    QVERIFY(screen.contains(w.frameGeometry()));
    // Takes the widget's rectangle in screen coordinates and asks for all of it, so a widget that
    // is cut off at one edge counts as not visible.
    const auto onScreen = [&](const char* name) {
        auto* widget = part<QWidget>(w, name);
        return screen.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    };
    QVERIFY(onScreen("Button1"));
    QVERIFY(onScreen("StatusBar1"));
    QVERIFY(onScreen("HexEditorEx1"));
}

void TestMainWindow::windowLayout() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QCOMPARE(w.objectName(), QStringLiteral("fmMain"));
    // Before the first idle pass the title is still the object name; the program's own title comes
    // with that pass.
    QCOMPARE(w.windowTitle(), QStringLiteral("fmMain"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The design size, where the screen has room for it.
    const QRect frame = w.frameGeometry();
    // The room for the window's inside is the free screen area less the frame. With 1000 by 700
    // free and a frame that adds 10 by 30, the room is 990 by 670, and the expected size becomes
    // 967 by 670: the width as designed, the height cut to fit.
    const QSize room = w.screen()->availableGeometry().size() - (frame.size() - w.size());
    QCOMPARE(w.size(), QSize(967, 691).boundedTo(room));
    QCOMPARE(part<QWidget>(w, "Panel1")->height(), 193);
    QCOMPARE(part<THexEditorEx>(w, "outhex")->height(), 155);
    QCOMPARE(part<THexEditorEx>(w, "outhex")->y(), 0);
    QCOMPARE(part<THexEditorEx>(w, "outhex")->width(), part<QWidget>(w, "Panel1")->width());
    QCOMPARE(part<QPushButton>(w, "Button1")->text(), QStringLiteral("Senden"));
    QCOMPARE(part<QPushButton>(w, "Button1")->size(), QSize(75, 25));
    QCOMPARE(part<QPushButton>(w, "Button1")->x(), 0);
    // The outgoing view starts at 0 and is 155 high, so the button has to begin at 155 or lower to
    // stay clear of it.
    QVERIFY(part<QPushButton>(w, "Button1")->y() >= 155);
    QCOMPARE(part<TStatusBar>(w, "StatusBar1")->height(), 19);
    // Top to bottom: toolbar, incoming view, bottom panel, status bar.
    const auto top = [&w](QWidget* widget) { return widget->mapTo(&w, QPoint(0, 0)).y(); };
    QVERIFY(top(part<QToolBar>(w, "ToolBar1")) < top(part<THexEditorEx>(w, "HexEditorEx1")));
    // Neighbours may touch or leave a gap but must not overlap, hence "at most" instead of an
    // exact position.
    QVERIFY(top(part<THexEditorEx>(w, "HexEditorEx1")) + part<THexEditorEx>(w, "HexEditorEx1")->height() <=
            top(part<QWidget>(w, "Panel1")));
    QVERIFY(top(part<QWidget>(w, "Panel1")) + part<QWidget>(w, "Panel1")->height() <=
            top(part<TStatusBar>(w, "StatusBar1")));
    // The status bar has to end exactly at the window's bottom edge.
    QCOMPARE(top(part<TStatusBar>(w, "StatusBar1")) + part<TStatusBar>(w, "StatusBar1")->height(),
             w.height());
}

// The texts are the design texts a panel has before any idle pass. Once the window runs they are
// replaced: panel 5 then shows INS instead of OVW/INS.
void TestMainWindow::statusPanelsDesign_data() {
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("centred");
    QTest::newRow("0") << 0 << "Position" << 80 << false;
    QTest::newRow("1") << 1 << "Size" << 80 << false;
    QTest::newRow("2") << 2 << "Selection" << 120 << false;
    QTest::newRow("3") << 3 << "Changed" << 20 << true;
    QTest::newRow("4") << 4 << "ReadOnly" << 20 << true;
    QTest::newRow("5") << 5 << "OVW/INS" << 40 << true;
    QTest::newRow("6") << 6 << "Trans" << 40 << true;
    QTest::newRow("7") << 7 << "Progress" << 50 << false;
}

void TestMainWindow::statusPanelsDesign() {
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, centred);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // Checked before a panel is fetched by its index, so a changed number of panels shows up as
    // that and not as a wrong text.
    QCOMPARE(part<TStatusBar>(w, "StatusBar1")->panelCount(), 8);
    TStatusPanel* p = part<TStatusBar>(w, "StatusBar1")->panel(panel);
    QCOMPARE(p->text(), text);
    QCOMPARE(p->width(), width);
    QCOMPARE(bool(p->alignment() & Qt::AlignHCenter), centred);
    // The progress panel is the only one that paints itself, and also the only one without a
    // frame; in all other rows both comparisons expect false.
    QCOMPARE(p->ownerDraw(), panel == TfmMain::ProgressPanel);
    QCOMPARE(p->frameShape() == QFrame::NoFrame, panel == TfmMain::ProgressPanel);
}

// Only the tool tip differs between the two views. Every other setting is checked with the same
// value for both, so a change made to one view alone fails in the other row.
void TestMainWindow::sharedViewSettings_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("incoming") << "HexEditorEx1"
                              << "Eingehende Daten";
    QTest::newRow("outgoing") << "outhex"
                              << "Sende Daten";
}

void TestMainWindow::sharedViewSettings() {
    QFETCH(QString, view);
    QFETCH(QString, toolTip);
    MainWindowFixture f;
    TfmMain& w = f.create();
    auto* v = w.findChild<THexEditorEx*>(view);
    QVERIFY(v);
    QCOMPARE(v->toolTip(), toolTip);
    QCOMPARE(v->font().family(), QStringLiteral("Courier New"));
    // The size is set in pixels, which keeps the character grid the same whatever the screen's
    // resolution.
    QCOMPARE(v->font().pixelSize(), 15);
    QCOMPARE(v->font().styleHint(), QFont::TypeWriter);
    const HexDocument& d = v->document();
    QCOMPARE(d.display().bytesPerRow(), 16);
    QCOMPARE(d.display().translation(), tkAsIs);
    QCOMPARE(d.display().offsetFormat(), QStringLiteral("-!10:0x|"));
    QVERIFY(d.insertModeSetting());
    QVERIFY(d.display().hexLowerCase());
    QCOMPARE(int(d.display().maskChar()), 183);
    QCOMPARE(d.backupExtension(), QStringLiteral(".bak"));
    QVERIFY(v->showRuler());
    QVERIFY(v->drawGridLines());
    QVERIFY(!v->drawGutter3D());
    QVERIFY(v->focusFrame());
    QVERIFY(v->graySelectionIfNotFocused());
    QVERIFY(v->oleDragDrop());
    QCOMPARE(v->viewport()->cursor().shape(), Qt::IBeamCursor);
    const THexPrintOptions& print = v->printOptions();
    QCOMPARE(print.MarginLeft, 20);
    QCOMPARE(print.MarginTop, 15);
    QCOMPARE(print.MarginRight, 25);
    QCOMPARE(print.MarginBottom, 25);
    QCOMPARE(print.PageHeader, QStringLiteral("%F|(%<)|%P pages"));
    QCOMPARE(print.PageFooter, QStringLiteral("%d %t||%p"));
    // Compares the whole flag value and not just one bit, so any further flag that gets switched
    // on fails as well.
    QCOMPARE(print.Flags, int(pfSelectionBold));
    QCOMPARE(v->printFont().family(), QStringLiteral("Courier New"));
    QCOMPARE(v->printFont().pixelSize(), 15);
    const HexColors c = v->colors();
    QCOMPARE(c.Background, QColor(Qt::white));
    QCOMPARE(c.ChangedBackground, QColor(0xC0, 0xDC, 0xC0));
    QCOMPARE(c.ChangedText, QColor(0x80, 0x00, 0x00));
    QCOMPARE(c.OffsetBackGround, QColor(0xFF, 0xFB, 0xF0));
    QCOMPARE(c.Grid, QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(c.CursorFrame, QColor(0x00, 0x00, 0x80));
    QCOMPARE(c.Offset, QColor(0x80, 0x80, 0x80));
    QCOMPARE(c.OddColumn, QColor(0x00, 0x00, 0xFF));
    QCOMPARE(c.EvenColumn, QColor(0x00, 0x00, 0x80));
    QCOMPARE(c.CurrentOffsetBackground, QColor(0xA0, 0xA0, 0xA4));
    QCOMPARE(c.NonFocusCursorFrame, QColor(0x00, 0xFF, 0xFF));
    // This colour and the next come from the view's palette and vary with the desktop's theme, so
    // they are compared with the palette and not with fixed values as the others are.
    QCOMPARE(c.CurrentOffset, v->palette().color(QPalette::Light));
    QCOMPARE(c.ActiveFieldBackground, v->palette().color(QPalette::Base));
    // Both views report progress to the window's handler.
    QVERIFY(bool(d.onProgress));
}

// Pairs an object's name with the name assistive technology should read for it. The selectors have
// no caption of their own, so their rows hold the text of their label.
void TestMainWindow::accessibleNames_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // The toolbar's button for a command carries the command's object name with "Button" added,
    // which is how the row finds it.
    QTest::newRow("open button") << "acFileOpenButton"
                                 << "Open...";
    QTest::newRow("find button") << "acEditFindButton"
                                 << "Find...";
    QTest::newRow("options button") << "acViewOptionsButton"
                                    << "Options...";
    QTest::newRow("port") << "ccb1"
                          << "Port";
    QTest::newRow("baud rate") << "ccb2"
                               << "Baud rate";
    QTest::newRow("data bits") << "ccb3"
                               << "Data bits";
    QTest::newRow("parity") << "ccb4"
                            << "Parity";
    QTest::newRow("stop bits") << "ccb5"
                               << "Stop bits";
    QTest::newRow("open port") << "Open_btn"
                               << "Open";
    QTest::newRow("clear all") << "SpeedButton1"
                               << "Clear All";
    QTest::newRow("send") << "Button1"
                          << "Senden";
    QTest::newRow("incoming view") << "HexEditorEx1"
                                   << "Eingehende Daten";
    QTest::newRow("outgoing view") << "outhex"
                                   << "Sende Daten";
    QTest::newRow("file menu") << "mnFile"
                               << "File";
    QTest::newRow("translation menu") << "mnTranslation"
                                      << "Character Translation";
    QTest::newRow("status position") << "StatusPanel0"
                                     << "Position";
    QTest::newRow("status progress") << "StatusPanel7"
                                     << "Progress";
}

void TestMainWindow::accessibleNames() {
    QFETCH(QString, object);
    QFETCH(QString, name);
    MainWindowFixture f;
    TfmMain& w = f.create();
    // The rows name buttons, views, menus and status panels alike, so the search uses the base
    // class they all share.
    QObject* found = w.findChild<QObject*>(object);
    QVERIFY2(found, qPrintable(object));
    QCOMPARE(accessibleName(found), name);
}

void TestMainWindow::accessibleNamesFollowChanges() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    // A panel's name is the text it shows, once the bar has shown it.
    TStatusBar* bar = part<TStatusBar>(w, "StatusBar1");
    f.idle();
    // The bar does not show a new text at once. The idle pass hands it over and this call makes
    // the bar show it, and only then does the accessible name change.
    bar->showPending();
    QCOMPARE(accessibleName(part<TStatusBar>(w, "StatusBar1")->panel(5)), QStringLiteral("INS"));
    // The button's name includes what would be undone. Nothing has been changed yet, so it says
    // so; after the append below it names that step.
    QCOMPARE(accessibleName(part<QToolBar>(w, "ToolBar1")->widgetForAction(w.command("acEditUndo"))),
             QStringLiteral("Undo: No Undo"));
    // One append has to show in two places: the panel for changes goes to "*", and undo now has a
    // step to name.
    f.append(f.incoming(), 3);
    f.idle();
    bar->showPending();
    QCOMPARE(accessibleName(part<TStatusBar>(w, "StatusBar1")->panel(3)), QStringLiteral("*"));
    QCOMPARE(accessibleName(part<QToolBar>(w, "ToolBar1")->widgetForAction(w.command("acEditUndo"))),
             QStringLiteral("Undo: Append Buffer"));
}

void TestMainWindow::accessibleMenuItems() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(w.findChild<QMenu*>("mnEdit"));
    QVERIFY(menu);
    QStringList names;
    // Separators have no name and would only add empty entries to the list; a child without an
    // interface is passed over too.
    for (int i = 0; i < menu->childCount(); ++i)
        if (QAccessibleInterface* child = menu->child(i); child && child->role() != QAccessible::Separator)
            names << child->text(QAccessible::Name);
    // Lists the names that were found when the check fails, since the bare condition would not say
    // what the menu offered.
    QVERIFY2(names.contains(QStringLiteral("Insert Nibble")), qPrintable(names.join(',')));
    QVERIFY(names.contains(QStringLiteral("Goto...")));

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(part<QMenuBar>(w, "MainMenu1"));
    QVERIFY(bar);
    QStringList titles;
    for (int i = 0; i < bar->childCount(); ++i)
        titles << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(titles, (QStringList{"File", "Edit", "View"}));
}

void TestMainWindow::applicationTitle() {
    // The name belongs to the whole process, so it is kept here and put back below for the tests
    // that follow.
    const QString before = QCoreApplication::applicationName();
    SetApplicationTitle();
    // The application name, so message boxes carry it while no window caption gets it
    // appended the way Qt appends a display name.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Zarvix RS232 Analyzer"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Zarvix RS232 Analyzer"));
    QCoreApplication::setApplicationName(before);
    // The display name falls back to the application name as long as none was set. That it follows
    // the restored name shows that SetApplicationTitle set only the application name.
    QCOMPARE(QGuiApplication::applicationDisplayName(), before);
}

// Triggers Print Setup twice and records from inside each dialog which printer it works on. Each
// round adds one entry to every list, so the final comparisons also count the dialogs.
void TestMainWindow::printSetupKeepsItsPrinter() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    QList<QPrinter*> printers;
    QStringList titles;
    QStringList okTexts;
    QTimer poll;
    // The dialog is modal and the trigger below does not return while it is open. A timer keeps
    // running inside the dialog's own event loop, so the dialog is inspected and closed from here.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // The timer also fires before the dialog has come up and after it has gone; those ticks do
        // nothing.
        if (!dialog || !dialog->isVisible()) return;
        printers << dialog->printer();
        titles << dialog->windowTitle();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        okTexts << (buttons && buttons->button(QDialogButtonBox::Ok)
                        ? buttons->button(QDialogButtonBox::Ok)->text()
                        : QStringLiteral("<none>"));
        // Ends the dialog's loop so that the trigger returns. Without it the test would hang at
        // the first dialog.
        dialog->reject();
    });
    poll.start(5);
    w.command("acFilePrintSetup")->trigger();
    w.command("acFilePrintSetup")->trigger();
    poll.stop();
    QCOMPARE(titles, (QStringList{"Print Setup", "Print Setup"}));
    // It only sets the printer up; there is nothing to print.
    QCOMPARE(okTexts, (QStringList{"OK", "OK"}));
    // The addresses are compared, not the settings: both dialogs must work on the window's own
    // printer, so what is set in one is still there in the next.
    QCOMPARE(printers, (QList<QPrinter*>{&w.printer(), &w.printer()}));
    QVERIFY(f.ui.errors.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
