#include "app/umain.h"

#include "capture/capturesource.h"
#include "app/formstorage.h"
#include "app/settingslocation.h"
#include "app/statusbar.h"
#include "capture/capturesource.h"
#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "core/filename.h"
#include "core/framethrottle.h"
#include "core/guard.h"
#include "document/editcommands.h"
#include "document/filecommands.h"
#include "document/searchcommands.h"
#include "hexview/widget/hexeditor.h"
#include "printing/printcommands.h"
#include "serial/serialcommands.h"
#include "storage/inifile.h"
#include "timeline/exportcommands.h"
#include "timeline/timelinecommands.h"
#include "timeline/timelinepanel.h"
#include "view/ucustomtranslation.h"
#include "view/viewcommands.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <sys/stat.h>

namespace {

const QString DesignCaption = QStringLiteral("fmMain");

// Drops the last suffix of the executable's name, then adds the extension: "tool" gives "tool.ini"
// and "tool.v2.exe" gives "tool.v2.ini", but "tool.v2" gives "tool.ini". The folder is chosen by
// settingsFilePath(), which tests by creating a temporary file, so the answer depends on what is
// writable at that moment.
QString executableWithExtension(const QString& extension) {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return settingsFilePath(exe.completeBaseName() + extension);
}

// Settings both hex views share.
void configureView(THexEditorEx& view, const QString& toolTip) {
    // The view's own default font is the one the window wants.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    view.setPalette(palette);

    HexDocument& doc = view.document();
    doc.changeDisplay([](HexDisplaySettings& s) {
        s.setBytesPerRow(16);
        s.setTranslation(tkAsIs);
        s.setOffsetFormat(OffsetFormat::HexPreset.toString());
    });
    doc.setInsertMode(true);
    doc.changeDisplay([](HexDisplaySettings& s) {
        s.setHexLowerCase(true);
        s.setMaskChar(183);
    });
    doc.setBackupExtension(QStringLiteral(".bak"));

    view.setShowRuler(true);
    view.setDrawGridLines(true);
    view.setDrawGutter3D(false);
    view.setFocusFrame(true);
    view.setGraySelectionIfNotFocused(true);
    view.setSeparateBlocksInCharField(true);
    view.setOleDragDrop(true);
    view.setCursor(Qt::IBeamCursor);
    view.viewport()->setCursor(Qt::IBeamCursor);
    view.setToolTip(toolTip);
    view.setAccessibleName(toolTip);

    // The two colours replaced below come from the view's palette and so follow the desktop style;
    // the other members keep their defaults.
    HexColors colors; // the defaults are the design colours
    colors.CurrentOffset = view.palette().color(QPalette::Light);
    colors.ActiveFieldBackground = view.palette().color(QPalette::Base);
    view.setColors(colors);

    THexPrintOptions& print = view.printOptions();
    print.MarginLeft = 20;
    print.MarginTop = 15;
    print.MarginRight = 25;
    print.MarginBottom = 25;
    print.PageHeader = QStringLiteral("%F|(%<)|%P pages");
    print.PageFooter = QStringLiteral("%d %t||%p");
    print.Flags = pfSelectionBold;
    view.setPrintFont(view.font());
    view.setUseEditorFontForPrinting(true); // the form's default; setting PrintFont cleared it
}

// Fills the one seam that needs no subsystem; the other four wait for createSubsystems(), where
// the objects they call are made. The exit is queued because a "/p" command line asks for it
// inside the window's constructor, where the event loop need not be running yet, and
// QCoreApplication::exit does nothing without a running loop.
TfmMainSeams withDefaults(TfmMainSeams seams) {
    if (!seams.RequestTermination)
        // exit, not quit: quit would close the windows and so run the close query.
        seams.RequestTermination = [](int exitCode) {
            QMetaObject::invokeMethod(
                qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
        };
    return seams;
}

// Drops the keypad flag so that a key of the numeric pad compares equal to a shortcut written
// without it: Ctrl with the keypad's plus becomes plain Ctrl++. The other modifiers stay and must
// match exactly.
QKeySequence keyOf(const QKeyEvent& event) {
    return QKeySequence(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
}

} // namespace

// Must run before a TfmMain is constructed with default paths: QStandardPaths builds the
// configuration and data folders from the application name, so a later call would leave the
// settings, the bookmarks and the journal looked up under another folder.
void SetApplicationTitle() {
    QCoreApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

TfmMain::TfmMain(TfmMainOptions options, QWidget* parent)
    : QMainWindow(parent)
    , seams(withDefaults(std::move(options.seams)))
    , m_settingsFileName(options.settingsFileName.isEmpty() ? TFormStorage::defaultFileName()
                                                            : options.settingsFileName)
    , m_bookmarkFileName(options.bookmarkFileName.isEmpty() ? executableWithExtension(QStringLiteral(".ini"))
                                                            : options.bookmarkFileName)
    , m_journalFolder(options.journalFolder.isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                          : options.journalFolder)
    , m_journalWanted(options.receiveJournal) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(DesignCaption);
    resize(967, 691);

    createImages();
    createViews();
    createSerialControls();
    createSubsystems();
    createCommands();
    createMenus();
    createToolBar();
    createStatusBar();
    layoutWindow();
    installShortcutRouting();
    m_formStorage = std::make_unique<TFormStorage>(
        *this, *cp, std::array<TComComboBox*, 5>{ccb1, ccb2, ccb3, ccb4, ccb5}, m_settingsFileName);
    m_formStorage->setTimelineDock(&m_timeline->dock());

    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { m_clipboardChanged = m_idleStale = true; });

    // An error here (an unreadable command-line file) is shown and skips the rest.
    guarded([&] { FormCreate(options.arguments); });
}

TfmMain::~TfmMain() {
    qApp->removeEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    if (m_formStorage && !m_formStorage->saved()) guarded([this] { m_formStorage->save(); });
    // FormDestroy: the bookmark INI file goes with the window.
    if (m_fileCommands) m_fileCommands->setBookmarkIni(nullptr);
    m_bookmarkIni.reset();
    if (HexEditorEx1) HexEditorEx1->document().setRecord(nullptr);
    if (m_timeline) m_timeline->setSource(nullptr);
    m_timeline.reset();
    m_serialCommands.reset();
}

SerialLink& TfmMain::link() const {
    return m_serialCommands->link();
}

CaptureJournal* TfmMain::captureJournal() const {
    return m_serialCommands->journal();
}

const capture::CaptureSource* TfmMain::record() const {
    return m_serialCommands->record();
}

void TfmMain::createSubsystems() {
    ShellContext context;
    context.dialogParent = this;
    context.resetProgress = [this] { setProgressText(QStringLiteral("-")); };
    context.showProgress = [this](int percent, bool& cancel) {
        HexEditorEx1Progress(pkSave, QString(), percent, cancel);
    };
    context.swapIdleHandler = [this](IdleHandler handler) { return setIdleHandler(std::move(handler)); };
    context.printer = [this]() -> QPrinter& { return printer(); };
    context.action = [this](const QString& name) { return command(name); };
    context.refreshButtons = [this] { refreshButtons(); };

    HexDocument& incoming = HexEditorEx1->document();
    m_fileCommands = std::make_unique<FileCommands>(incoming, context);
    m_editCommands = std::make_unique<EditCommands>(*HexEditorEx1, context);
    m_searchCommands = std::make_unique<SearchCommands>(incoming, context);
    m_viewCommands = std::make_unique<ViewLayoutCommands>(incoming, context);
    m_customTranslation = std::make_unique<CustomTranslationCommands>(*HexEditorEx1, *outhex, context);
    m_printCommands = std::make_unique<PrintCommands>(*HexEditorEx1, context);
    m_serialCommands = std::make_unique<SerialCommands>(
        *cp, incoming, outhex->document(), SerialJournalOptions{m_journalFolder, m_journalWanted}, context);
    m_timelineExport = std::make_unique<timeline::TimelineExportCommands>(
        [serial = m_serialCommands.get()] { return serial->record(); }, context);
    for (const ButtonCommand& button : m_serialCommands->buttonCommands())
        bindButton(button);
    // A save of the incoming view keeps the line's record beside its bytes.
    incoming.setRecord(m_serialCommands->record());
    connect(m_serialCommands.get(), &SerialCommands::recordReplaced, &incoming, &HexDocument::setRecord);
    // The timeline shows the serial subsystem's record, and the one that takes its place.
    m_timeline = std::make_unique<timeline::TimelineCommands>(incoming, context);
    m_timeline->setSource(m_serialCommands->record());
    connect(m_serialCommands.get(), &SerialCommands::recordReplaced, m_timeline.get(),
            &timeline::TimelineCommands::setSource);
    connect(m_serialCommands.get(), &SerialCommands::recordGrew, m_timeline.get(),
            &timeline::TimelineCommands::refresh);
    // Export writes the panel's selected rows when it has some.
    m_timelineExport->setSelectedRows([panel = &m_timeline->panel()] { return panel->selectedRuns(); });

    // Routines the start-up and close order call; tests may watch them through the seams.
    FileCommands* files = m_fileCommands.get();
    PrintCommands* print = m_printCommands.get();
    if (!seams.QuerySaveChanges) seams.QuerySaveChanges = [files] { return files->QuerySaveChanges(); };
    if (!seams.StoreBookmarks) seams.StoreBookmarks = [files] { files->StoreBookmarks(); };
    if (!seams.RestoreBookmarks) seams.RestoreBookmarks = [files] { files->RestoreBookmarks(); };
    if (!seams.ShowPrintWindow)
        seams.ShowPrintWindow = [print](THexEditorEx& view, QAction* setup, bool autoPrint) {
            return print->ShowPrintWindow(view, setup, autoPrint);
        };
}

void TfmMain::createViews() {
    HexEditorEx1 = new THexEditorEx(this);
    HexEditorEx1->setObjectName(QStringLiteral("HexEditorEx1"));
    configureView(*HexEditorEx1, QStringLiteral("Eingehende Daten"));
    outhex = new THexEditorEx(this);
    outhex->setObjectName(QStringLiteral("outhex"));
    configureView(*outhex, QStringLiteral("Sende Daten"));

    // Both documents report to the same handler, so loading or saving in either view shows in the
    // one progress panel.
    const auto progress = [this](THexProgressKind kind, const QString& fileName, int percent, bool& cancel) {
        HexEditorEx1Progress(kind, fileName, percent, cancel);
    };
    HexEditorEx1->document().onProgress = progress;
    outhex->document().onProgress = progress;
}

void TfmMain::createSerialControls() {
    cp = new TComPort(this);
    cp->setObjectName(QStringLiteral("cp"));

    const struct {
        TComComboBox** selector;
        const char* name;
        TComProperty property;
        int width;
        const char* accessibleName;
    } selectors[] = {
        {&ccb1, "ccb1", cpPort, 68, "Port"},          {&ccb2, "ccb2", cpBaudRate, 65, "Baud rate"},
        {&ccb3, "ccb3", cpDataBits, 50, "Data bits"}, {&ccb4, "ccb4", cpParity, 60, "Parity"},
        {&ccb5, "ccb5", cpStopBits, 54, "Stop bits"},
    };
    for (const auto& s : selectors) {
        auto* box = new TComComboBox(this);
        box->setObjectName(QString::fromLatin1(s.name));
        box->setDesignWidth(s.width);
        box->setAccessibleName(QString::fromLatin1(s.accessibleName));
        box->setToolTip(QString::fromLatin1(s.accessibleName));
        box->bind(cp, s.property);
        *s.selector = box;
    }

    // Their captions and clicks come from the serial subsystem's button commands.
    const auto textButton = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFixedSize(61, 22);
        button->setAutoRaise(false);
        return button;
    };
    Open_btn = textButton("Open_btn");
    SpeedButton1 = textButton("SpeedButton1");
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);
}

void TfmMain::createToolBar() {
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    const auto addCommand = [this](QAction* action) {
        ToolBar1->addAction(action);
        QWidget* button = ToolBar1->widgetForAction(action);
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        button->setFixedWidth(24);
        // A tool button would announce its icon text, which drops the "...".
        const auto follow = [button, action] {
            // The action's changed signal also fires when it is enabled or disabled, so the name
            // is compared first and assistive tools hear of real changes alone.
            if (button->accessibleName() != action->text()) button->setAccessibleName(action->text());
        };
        follow();
        connect(action, &QAction::changed, button, follow);
    };
    // Every name except "-" must be in the command table: command() returns null for an unknown
    // one, and addCommand uses the result unchecked.
    for (const char* name : {"acFileNew", "acFileOpen", "acFileSave", "acFilePrint", "-", "acEditUndo",
                             "acEditRedo", "acEditCut", "acEditCopy", "acEditPaste", "acEditFind",
                             "acEditFindNext", "acEditReplace", "-", "acViewOptions"}) {
        if (qstrcmp(name, "-") == 0)
            ToolBar1->addSeparator();
        else
            addCommand(this->command(QString::fromLatin1(name)));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ccb1, ccb2, ccb3, ccb4, ccb5, Open_btn, SpeedButton1})
        ToolBar1->addWidget(w);
    // Assistive tools on Linux name a drop-down list by the label that is its buddy.
    for (TComComboBox* box : {ccb1, ccb2, ccb3, ccb4, ccb5}) {
        auto* label = new QLabel(box->accessibleName(), ToolBar1);
        label->setObjectName(box->objectName() + QStringLiteral("Label"));
        label->setBuddy(box);
        // The label is a child of the toolbar but not one of its items, so if it were left visible
        // it would be drawn over the toolbar's corner.
        label->hide();
    }
}

void TfmMain::createStatusBar() {
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment centre = Qt::AlignHCenter;
    // The position in this list is the panel's index. The progress entry is the eighth, index 7,
    // and must stay equal to ProgressPanel; it is also the one owner-drawn panel, so it keeps its
    // width of 50 whatever its text.
    StatusBar1 = new TStatusBar({{QStringLiteral("Position"), 80, left, true, false},
                                 {QStringLiteral("Size"), 80, left, true, false},
                                 {QStringLiteral("Selection"), 120, left, true, false},
                                 {QStringLiteral("Changed"), 20, centre, true, false},
                                 {QStringLiteral("ReadOnly"), 20, centre, true, false},
                                 {QStringLiteral("OVW/INS"), 40, centre, true, false},
                                 {QStringLiteral("Trans"), 40, centre, true, false},
                                 {QStringLiteral("Progress"), 50, left, false, true}},
                                this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->OnDrawPanel = [this](TStatusBar& bar, int panel, const QRect& rect, QPainter& painter) {
        StatusBar1DrawPanel(bar, panel, rect, painter);
    };
}

void TfmMain::layoutWindow() {
    // Not a QStatusBar: the command hints would otherwise replace the panels on hover.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(193);
    auto* panelColumn = new QVBoxLayout(Panel1);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    outhex->setParent(Panel1);
    outhex->setFixedHeight(155);
    panelColumn->addWidget(outhex);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 6, 0, 0);
    Button1->setParent(Panel1);
    buttonRow->addWidget(Button1);
    buttonRow->addStretch(1);
    panelColumn->addLayout(buttonRow);
    panelColumn->addStretch(1);

    HexEditorEx1->setParent(client);
    StatusBar1->setParent(client);
    column->addWidget(HexEditorEx1, 1);
    column->addWidget(Panel1);
    column->addWidget(StatusBar1);
    setCentralWidget(client);
    // Beside the incoming view; its width and side are the user's (TFormStorage).
    addDockWidget(Qt::RightDockWidgetArea, &m_timeline->dock());
}

void TfmMain::installShortcutRouting() {
    // Application-wide, so the keys of disabled commands are taken whichever control of
    // this window has the focus.
    qApp->installEventFilter(this);
}

void TfmMain::FormCreate(const QStringList& arguments) {
    m_searchCommands->FindRec.FindData.clear();
    m_editCommands->GotoText = QStringLiteral("+0x100");
    m_bookmarkIni = std::make_unique<IniFile>(m_bookmarkFileName);
    m_fileCommands->setBookmarkIni(m_bookmarkIni.get());

    // Each in front of the ones before it: the menu lists them from the first kind.
    for (const Command& translation : m_viewCommands->translationCommands()) {
        QAction* action = newCommand(translation);
        TranslationCommands[translation.tag] = action;
        mnTranslation->insertAction(mnTranslation->actions().value(0), action);
    }

    m_idleHandler = [this](bool& done) { IdleRefresh(done); };
    // Changes made outside an event (a test, a handler called directly) count as one.
    for (THexEditorEx* view : {HexEditorEx1, outhex}) {
        const HexDocument* doc = &view->document();
        const auto stale = [this] { m_idleStale = true; };
        connect(doc, &HexDocument::dataChanged, this, stale);
        connect(doc, &HexDocument::layoutChanged, this, stale);
        connect(doc, &HexDocument::caretChanged, this, stale);
        connect(doc, &HexDocument::stateChanged, this, stale);
    }
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfmMain::idleAfterEvents);

    processCommandLine(arguments);
}

void TfmMain::processCommandLine(const QStringList& arguments) {
    if (arguments.size() != 1 && arguments.size() != 2) return;
    const QString fileName = arguments.at(0);
    // A name that does not exist is passed over in silence; anything else that exists is
    // opened as the Open dialog opens it, so a FIFO, a device or a folder gets its message.
    struct stat status {};
    if (::stat(files::encodeName(fileName).constData(), &status) != 0 &&
        (errno == ENOENT || errno == ENOTDIR))
        return;
    try {
        HexEditorEx1->document().loadFromFile(fileName);
        seams.RestoreBookmarks();
    } catch (...) {
        setProgressText(QStringLiteral("-"));
        throw;
    }
    setProgressText(QStringLiteral("-"));
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("/p")) {
        m_unattended = true;
        HexEditorEx1->printOptions().Flags &= ~(pfSelectionOnly | pfCurrentViewOnly);
        // An unattended print that did not print ends with a failure status for its caller.
        const bool printed = seams.ShowPrintWindow(*HexEditorEx1, acFilePrintSetup, true);
        seams.RequestTermination(printed ? 0 : 1);
    }
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    // The timeline takes the room the incoming view's rows leave, with some to spare for the
    // offsets' digits to come; a width kept in the settings file comes after this and wins.
    QTimer::singleShot(0, this, [this] {
        QDockWidget& dock = m_timeline->dock();
        const HexLayout& layout = HexEditorEx1->layout();
        const int rows = layout.totalWidth + 4 * layout.charWidth +
                         HexEditorEx1->verticalScrollBar()->sizeHint().width() +
                         2 * HexEditorEx1->frameWidth();
        const int room = width() - rows - 2 * style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
        resizeDocks({&dock}, {std::max(room, dock.minimumSizeHint().width())}, Qt::Horizontal);
    });
    // A malformed settings file is reported; the design settings stay and the program goes on.
    guarded([this] { m_formStorage->restore(); });
    // Once the window is there to carry the question.
    if (!m_unattended)
        QTimer::singleShot(0, this, [this] { guarded([this] { m_serialCommands->offerRecovery(); }); });
}

bool TfmMain::FormCloseQuery() {
    bool mayClose = false;
    const bool ran = guarded([&] {
        m_serialCommands->closeQueryPortStep();
        mayClose = seams.QuerySaveChanges();
        seams.StoreBookmarks();
    });
    if (ran && mayClose) m_serialCommands->endJournal();
    return ran && mayClose;
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Guarded on its own and its result ignored, so settings that cannot be written are reported
    // but do not keep the window open.
    guarded([this] { m_formStorage->save(); });
    event->accept();
}

void TfmMain::TranslationCommandExecute(int tag) {
    // Keeps the low byte of the tag: 0x102 selects kind 2.
    m_viewCommands->TranslationCommandExecute(tag & 0xFF);
}

QPrinter& TfmMain::printer() {
    // Made on first use: asking the print system for its default printer takes a while.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// Disabled items are returned too, since the caller takes their keys as well. Items without a
// shortcut are skipped, so an empty sequence matches nothing.
QAction* TfmMain::popupItemForKey(const QKeySequence& key) const {
    for (QAction* item : {MenuItem14, MenuItem15, MenuItem16, MenuItem18})
        if (!item->shortcut().isEmpty() && item->shortcut() == key) return item;
    return nullptr;
}

// The first match in table order wins, and a disabled command is returned like an enabled one;
// eventFilter() tells them apart.
QAction* TfmMain::commandForKey(const QKeySequence& key) const {
    for (QAction* action : ActionList1)
        if (!action->shortcut().isEmpty() && action->shortcut() == key) return action;
    return nullptr;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Paints and the timers that only redraw (a scroll bar's own among them) change nothing
    // the idle refresh reads, and nor does what the timeline panel's parts do among themselves
    // (its rows, its count, its toggles); what it does to the window comes as other events.
    if (!m_idleStale)
        m_idleStale = type != QEvent::Paint && type != QEvent::UpdateRequest && type != QEvent::UpdateLater &&
                      !(type == QEvent::Timer &&
                        (FrameThrottle::isRedrawTimer(watched) || qobject_cast<QScrollBar*>(watched))) &&
                      !(m_timeline && m_timeline->ownsPart(watched));
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);

    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const QKeySequence key = keyOf(*keyEvent);
    // The outgoing view's context menu gets the first chance at its four keys; they are
    // taken even when the item is disabled.
    if (widget == outhex || outhex->isAncestorOf(widget)) {
        if (QAction* item = popupItemForKey(key)) {
            if (type == QEvent::KeyPress && item->isEnabled()) guarded([item] { item->trigger(); });
            keyEvent->accept();
            return true;
        }
    }
    // The timeline copies its own rows.
    if (m_timeline->takesKey(widget, key)) return QMainWindow::eventFilter(watched, event);
    QAction* command = commandForKey(key);
    if (!command) return QMainWindow::eventFilter(watched, event);
    if (command->isEnabled()) {
        // Not the focused control's own key handling: Qt's shortcut map runs the command.
        if (type == QEvent::ShortcutOverride) {
            keyEvent->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // A disabled command still owns its key: take it as a key press and drop it.
    keyEvent->accept();
    return true;
}
