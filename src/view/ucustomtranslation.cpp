/*
 * Edits a pair of 256-byte translation tables in a modal dialog with one hex editor, whose
 * document holds the table of the shown tab. Edits stay in that document until StoreTable copies
 * them to Tables, so changing tabs, saving, deriving the other table and closing all store first.
 * While the dialog lives, an idle handler keeps the position line in step with the caret.
 * ShowCustomTranslationEditor works on copies and hands them back on OK, after which
 * CustomTranslationCommands gives both views' documents one new shared pair.
 */
#include "view/ucustomtranslation.h"

#include "core/exception.h"
#include "core/guard.h"
#include "core/userinterface.h"
#include "hexview/widget/hexeditor.h"
#include "view/translationtablefile.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString TableFileFilter = QStringLiteral("All Files (*.*)|*.*");

// Pads but never cuts: 10 gives "0A", while 256 gives "100".
QString twoHexDigits(int value) {
    return QString::number(value, 16).toUpper().rightJustified(2, u'0');
}

// %2x: upper-case hex, right-aligned in two places.
QString paddedHex(int value) {
    return QString::number(value, 16).toUpper().rightJustified(2, u' ');
}

void configureTableEditor(THexEditor& editor) {
    editor.setFont(hexViewFont(10)); // 16 bytes in both panes fit the dialog's width
    editor.setFontColor(Qt::white);

    HexDocument& document = editor.document();
    document.changeDisplay([](HexDisplaySettings& s) {
        s.setBytesPerRow(16);
        s.setBytesPerColumn(1);
        s.setTranslation(tkAsIs);
        s.setOffsetFormat(QStringLiteral("2!10:|"));
    });
    // An entry's index is its position, so an inserted or deleted byte would shift all entries
    // behind it.
    document.setNoSizeChange(true);
    document.setAllowInsertMode(false);
    document.setMaxUndo(1);

    editor.setShowRuler(true);
    editor.setFocusFrame(true);
    editor.setDrawGridLines(false);
    editor.setDrawGutter3D(false);

    HexColors colors;
    colors.Background = Qt::black;
    colors.ChangedBackground = QColor(0x80, 0x00, 0x00); // maroon
    colors.ChangedText = Qt::white;
    colors.CursorFrame = QColor(0x00, 0x00, 0x80); // navy
    colors.Offset = Qt::yellow;
    colors.OddColumn = QColor(0xA6, 0xCA, 0xF0);  // sky blue
    colors.EvenColumn = QColor(0xC0, 0xDC, 0xC0); // money green
    colors.CurrentOffsetBackground = Qt::white;
    colors.OffsetBackGround = QColor(0xA0, 0xA0, 0xA4); // medium grey
    colors.CurrentOffset = Qt::black;
    colors.Grid = editor.palette().color(QPalette::Button);
    colors.NonFocusCursorFrame = QColor(0x00, 0xFF, 0xFF); // aqua
    editor.setColors(colors);
}

} // namespace

TdlgEditCustomTranslation::TdlgEditCustomTranslation(QWidget* owner,
                                                     IdleHandlerSwap swapIdleHandler)
    : QDialog(owner)
    , ToolBar1(new QToolBar(this))
    , HexEditor1(new THexEditor(this))
    , pnPos(new QLabel(this))
    , TabSet1(new QTabBar(this))
    , Button1(new QPushButton(QStringLiteral("OK"), this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this))
    , m_swapIdleHandler(std::move(swapIdleHandler)) {
    // The identity stands in until the caller sets Tables. Nothing is put into the editor here:
    // the caller has to call ShowTable after filling them.
    Tables[0] = CustomTranslationTables::identityTable();
    Tables[1] = CustomTranslationTables::identityTable();

    setObjectName(QStringLiteral("dlgEditCustomTranslation"));
    setWindowTitle(QStringLiteral("Edit Custom Character Translation"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setAccessibleName(QStringLiteral("Translation table tools"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    const auto addTool = [this](const QString& name, const QString& hint, QStyle::StandardPixmap image,
                                const QKeySequence& shortcut) {
        QAction* action = ToolBar1->addAction(style()->standardIcon(image), hint);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        if (QWidget* button = ToolBar1->widgetForAction(action)) {
            button->setObjectName(name + QStringLiteral("Button"));
            button->setAccessibleName(hint);
            button->setFocusPolicy(Qt::TabFocus); // reachable without a mouse
        }
        return action;
    };
    btnLoad = addTool(QStringLiteral("btnLoad"), QStringLiteral("Load translation table"),
                      QStyle::SP_DialogOpenButton, QKeySequence(Qt::CTRL | Qt::Key_O));
    btnSave = addTool(QStringLiteral("btnSave"), QStringLiteral("Save translation table"),
                      QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S));
    ToolBar1->addSeparator();
    btnAuto = addTool(QStringLiteral("btnAuto"), QStringLiteral("Autocreate other table"),
                      QStyle::SP_BrowserReload, QKeySequence(Qt::CTRL | Qt::Key_R));
    // Loading, saving and deriving report failure by throwing, and Qt does not support exceptions
    // that leave a slot, so each handler runs inside guarded.
    connect(btnLoad, &QAction::triggered, this, [this] { guarded([this] { btnLoadClick(); }); });
    connect(btnSave, &QAction::triggered, this, [this] { guarded([this] { btnSaveClick(); }); });
    connect(btnAuto, &QAction::triggered, this, [this] { guarded([this] { btnAutoClick(); }); });

    HexEditor1->setObjectName(QStringLiteral("HexEditor1"));
    HexEditor1->setAccessibleName(QStringLiteral("Translation table"));
    HexEditor1->setFixedHeight(203);
    configureTableEditor(*HexEditor1);

    pnPos->setObjectName(QStringLiteral("pnPos"));
    pnPos->setAccessibleName(QStringLiteral("Entry at the caret"));
    pnPos->setFixedHeight(17);
    pnPos->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnPos->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setAccessibleName(QStringLiteral("Table"));
    TabSet1->addTab(QStringLiteral("From Windows Codepage"));
    TabSet1->addTab(QStringLiteral("To Windows Codepage"));
    TabSet1->setCurrentIndex(0);
    TabSet1->setExpanding(false);
    TabSet1->setDrawBase(false);
    // Connected only after the tabs are added and the first is chosen, so setting up the strip
    // does not start a table change. The index can be -1 when no tab is current.
    connect(TabSet1, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != m_shownTab) guarded([&] { TabSet1Change(index); });
    });
    // The table editor keeps Tab for its panes; these switch tables from anywhere.
    const auto switchTab = [this] { TabSet1->setCurrentIndex(1 - TabSet1->currentIndex()); };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            switchTab);
    // Qt reports Tab with Shift held as Key_Backtab. With two tabs, stepping back and stepping
    // forward are the same switch, 1 - index.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this), &QShortcut::activated,
            this, switchTab);

    Button1->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off on both buttons, focusing Cancel does not make it the default, and
    // Enter still means OK.
    Button1->setDefault(true);
    Button1->setAutoDefault(false);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(ToolBar1);
    column->addWidget(HexEditor1);
    column->addWidget(pnPos);
    column->addWidget(TabSet1);
    column->addStretch();
    column->addLayout(buttons);

    setTabOrder(HexEditor1, TabSet1);
    setTabOrder(TabSet1, Button1);
    setTabOrder(Button1, Button2);
    HexEditor1->setFocus();

    // FormCreate
    if (m_swapIdleHandler)
        m_previousIdleHandler = m_swapIdleHandler([this](bool& done) { UpdatePosPanel(done); });
}

// The installed handler captures `this` and reads the editor and pnPos. Those children are deleted
// after this body, by the base class, so the handler is taken out while they still exist.
TdlgEditCustomTranslation::~TdlgEditCustomTranslation() {
    // FormDestroy: strictly nested with the swap in FormCreate.
    if (m_swapIdleHandler) m_swapIdleHandler(std::move(m_previousIdleHandler));
}

// Copies the editor's bytes into Tables[tab]. `tab` must be the table now in the editor, or the
// other one is overwritten with it. An index outside 0 and 1, or a document shorter than 256
// bytes, as before a table is shown, leaves Tables as it was.
void TdlgEditCustomTranslation::StoreTable(int tab) {
    HexDocument& document = HexEditor1->document();
    if (tab < 0 || tab > 1 || document.dataLength() < 256) return;
    document.readBytes(Tables[size_t(tab)].data(), 0, 256);
}

// Replaces the editor's content with Tables[tab] and does not store what was there: edits not yet
// passed through StoreTable are lost. Caret and pane are read first because the length changes
// below can move them.
void TdlgEditCustomTranslation::ShowTable(int tab) {
    if (tab < 0 || tab > 1) return;
    HexDocument& document = HexEditor1->document();
    const qint64 caret = document.caretPosition();
    const bool inCharPane = document.caret().inCharPane();
    // An undo step recorded on the other table must not replay into this one; a change of
    // length drops it.
    if (document.dataLength() == 256) document.setDataLength(0);
    document.setDataLength(256);
    const Table& table = Tables[size_t(tab)];
    document.writeRaw(0, table.data(), 256);
    // The marks set here show where a table departs from the identity, not what was edited last:
    // 0x42 at index 0x41 is marked, 0x41 there is not.
    for (int i = 0; i < 256; ++i)
        document.setByteChanged(i, table[size_t(i)] != i);
    document.setCaret(caret);
    document.setCaretInCharPane(inCharPane);
}

// The order matters: going from tab 0 to 1, the editor's bytes must reach Tables[0] before
// Tables[1] replaces them, so m_shownTab keeps the old index until both steps are done.
void TdlgEditCustomTranslation::TabSet1Change(int newTab) {
    HexDocument& document = HexEditor1->document();
    const qint64 caret = document.caretPosition();
    const bool inCharPane = document.caret().inCharPane();
    StoreTable(m_shownTab);
    ShowTable(newTab);
    m_shownTab = newTab;
    document.setCaret(caret);
    document.setCaretInCharPane(inCharPane);
}

// Replaces both tables, whichever tab is shown, and drops the editor's current edits without
// storing them. The caller's pair is still untouched until OK.
void TdlgEditCustomTranslation::btnLoadClick() {
    const UserInterface::FileChoice choice =
        UserInterface::instance().openAnyFile(QStringLiteral("Open Translation Table"), TableFileFilter);
    if (!choice.accepted) return;
    // Read whole before anything changes: an unreadable file leaves the tables as they were.
    const CustomTranslationTables loaded = translationtablefile::read(choice.fileName);
    Tables[0] = loaded.CustomFromAnsi;
    Tables[1] = loaded.CustomToAnsi;
    // Without this the editor would keep the old bytes, and the next StoreTable would write them
    // over the table just loaded.
    ShowTable(m_shownTab);
}

void TdlgEditCustomTranslation::btnSaveClick() {
    const UserInterface::FileChoice choice =
        UserInterface::instance().saveFile(QStringLiteral("Save Translation Table"), TableFileFilter, {});
    if (!choice.accepted) return;
    // The shown table's latest edits exist only in the editor; the other table was stored when its
    // tab was left.
    StoreTable(m_shownTab);
    CustomTranslationTables tables;
    tables.CustomFromAnsi = Tables[0];
    tables.CustomToAnsi = Tables[1];
    translationtablefile::write(choice.fileName, tables);
}

// Fills the other table with the inverse of the shown one. That needs each byte value exactly once
// among the 256 entries; otherwise it throws before the other table is touched.
void TdlgEditCustomTranslation::btnAutoClick() {
    StoreTable(m_shownTab);
    const Table& table = Tables[size_t(m_shownTab)];
    std::array<int, 256> counts{};
    for (uint8_t value : table)
        ++counts[value];
    // The lowest offending value is the one reported. If an identity table gets 0x42 at index
    // 0x41, value 0x41 is unused and is named first; if it gets 0x41 at index 0x42 instead, 0x41
    // occurs twice and both places are marked.
    for (int value = 0; value < 256; ++value) {
        if (counts[size_t(value)] == 0)
            throw Exception(
                QStringLiteral("Byte %1 is not used in the table, so i cannot do an 1:1 translation")
                    .arg(paddedHex(value)));
        if (counts[size_t(value)] > 1) {
            markValue(uint8_t(value));
            throw Exception(QStringLiteral("Byte %1 is used multiple times, so icannot do an 1:1 translation")
                                .arg(paddedHex(value)));
        }
    }
    // An entry 0xC1 at index 0x41 becomes 0x41 at index 0xC1. As each value occurs once, every
    // entry of the other table is assigned. The editor needs no update, since that table is not
    // the one shown.
    Table& other = Tables[size_t(1 - m_shownTab)];
    for (int k = 0; k < 256; ++k)
        other[table[size_t(k)]] = uint8_t(k);
}

// Marks every entry holding `value` and clears all other marks, including those for departures
// from the identity; the next ShowTable sets those again. It reads the editor, which btnAutoClick
// has just stored, so the marks fit the counted table.
void TdlgEditCustomTranslation::markValue(uint8_t value) {
    HexDocument& document = HexEditor1->document();
    for (int j = 0; j < 256; ++j)
        document.setByteChanged(j, document.byteAt(j) == value);
}

void TdlgEditCustomTranslation::UpdatePosPanel(bool& done) {
    done = true;
    const HexDocument& document = HexEditor1->document();
    const qint64 caret = document.caretPosition();
    // A caret that is not on an entry has no byte to read and shows 0: at 256 the text is
    // "100:00".
    const int value = caret < document.dataLength() ? document.byteAt(caret) : 0;
    const QString text = twoHexDigits(int(caret)) + u':' + twoHexDigits(value);
    // This runs again and again as the idle handler, so the label is touched only when its text
    // differs.
    if (pnPos->text() != text) pnPos->setText(text);
}

// Storing comes first so that Tables is complete when exec returns. On Cancel it does no harm,
// because the dialog's tables are copies that the caller then ignores.
void TdlgEditCustomTranslation::done(int result) {
    // FormClose: OK, Cancel, Esc and the close button all come here.
    StoreTable(m_shownTab);
    QDialog::done(result);
}

bool ShowCustomTranslationEditor(CustomTranslationTables& tables, QWidget* owner,
                                 const IdleHandlerSwap& swapIdleHandler) {
    // The owner may go away inside the modal loop and take the dialog with it.
    QPointer<TdlgEditCustomTranslation> dialog = new TdlgEditCustomTranslation(owner, swapIdleHandler);
    // Deletes the dialog on every return and when an exception passes through. If the owner has
    // already deleted it, the QPointer is null and the delete does nothing. Declared after
    // `dialog`, it is destroyed before the pointer it refers to.
    struct Release {
        QPointer<TdlgEditCustomTranslation>& dialog;
        ~Release() { delete dialog.data(); }
    } release{dialog};

    dialog->Tables[0] = tables.CustomFromAnsi;
    dialog->Tables[1] = tables.CustomToAnsi;
    // Tab 0 matches the initial m_shownTab; showing the other table here would have its bytes
    // stored into Tables[0].
    dialog->ShowTable(0);
    // The pointer is checked after exec, before Tables is read, since the dialog may be gone by
    // then. On false, `tables` is unchanged.
    if (dialog->exec() != QDialog::Accepted || !dialog) return false;
    tables.CustomFromAnsi = dialog->Tables[0];
    tables.CustomToAnsi = dialog->Tables[1];
    return true;
}

// Both documents get the same pointer, so the two views translate with one pair from the start.
CustomTranslationCommands::CustomTranslationCommands(THexEditorEx& incoming, THexEditorEx& outgoing,
                                                     ShellContext context)
    : m_incoming(incoming)
    , m_outgoing(outgoing)
    , m_context(std::move(context))
    , m_tables(std::make_shared<CustomTranslationTables>()) {
    m_incoming.document().changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(m_tables); });
    m_outgoing.document().changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(m_tables); });
}

// m_alive is declared last and so destroyed first, which expires the weak pointer held by the swap
// of a dialog still open.
CustomTranslationCommands::~CustomTranslationCommands() = default;

// The command's action captures `this`, so it must not run once this object is gone.
QList<Command> CustomTranslationCommands::commands() {
    return {{"acViewTranslationEditCustom", "View", QStringLiteral("Edit Custom Character Translation..."),
             QStringLiteral("Edit custom translation"), QString(), CommandImage::CustomTranslation,
             [this] { acViewTranslationEditCustomExecute(); }}};
}

void CustomTranslationCommands::acViewTranslationEditCustomExecute() {
    // The window that owns these commands may be destroyed inside the modal loop; its
    // children (the editor) go last, when swapping the idle handler back is no longer safe.
    const std::weak_ptr<const bool> alive = m_alive;
    // Captures copies of the flag and of the swap function rather than `this`, as the dialog's
    // destructor may call it after this object has gone. It then returns an empty handler, as it
    // also does when the context has no swap function.
    const IdleHandlerSwap swap =
        [alive, swap = m_context.swapIdleHandler](IdleHandler handler) {
            return alive.expired() || !swap ? IdleHandler() : swap(std::move(handler));
        };
    CustomTranslationTables edited = *m_tables;
    // False may mean that the window went away with the dialog, and this object with it, so no
    // member may be used on this path.
    if (!ShowCustomTranslationEditor(edited, m_context.dialogParent, swap)) return;
    // A new pair, handed to each document, which tells its views.
    m_tables = std::make_shared<CustomTranslationTables>(edited);
    for (THexEditorEx* view : {&m_incoming, &m_outgoing})
        view->document().changeDisplay([&](HexDisplaySettings& s) { s.setCustomTables(m_tables); });
}
