/*
 * Runs the modal print window, in which the view's own print options are the single store of
 * settings and the controls only mirror them. A user's change goes from the control into those
 * options, and refresh() then reads them back into the controls, recounts the pages and redraws
 * the preview. BuildPreview lays out the page and ScalePreview paints it at the current pane size
 * and zoom, so they run in that order. While ShowOptions fills the controls, m_filling keeps their
 * change signals from writing back. Printing hands a page range to PrintJob and remembers whether
 * it succeeded.
 */
#include "printing/uprinting.h"

#include "core/exception.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexpages.h"
#include "printing/printerchoice.h"
#include "printing/updown.h"
#include "printing/uprintprogress.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Returns the widget it was given, with its own type, so creating, naming and storing it fit in
// one expression.
template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Writes a field only when its text differs, so a field the user is typing in keeps its
// cursor and its undo; a rewritten field keeps the cursor's distance from the end.
void showText(QLineEdit* edit, const QString& text) {
    const QString old = edit->text();
    if (old == text) return;
    // Measured before setText, which moves the cursor to the end. With the cursor after the first
    // digit of "100" the distance is 2, so a new text "25" gets the cursor at 0; a shorter "5"
    // would give -1, hence the clamp.
    const int fromEnd = int(old.size()) - edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(std::clamp(int(text.size()) - fromEnd, 0, int(text.size())));
}

QLineEdit* readOnlyEdit(const char* name, const QString& text) {
    auto* edit = named(new QLineEdit(text), name);
    edit->setReadOnly(true);
    edit->setFixedWidth(48);
    return edit;
}

} // namespace

// View and printer are held by reference and must outlive the window. The setup command may be
// null.
TfmPrinting::TfmPrinting(THexEditorEx& view, QAction* setupCommand, QPrinter& printer, bool autoPrint,
                         QWidget* parent)
    : QDialog(parent)
    , m_view(view)
    , m_setupCommand(setupCommand)
    , m_printer(printer)
    , m_autoPrint(autoPrint) {
    setObjectName(QStringLiteral("fmPrinting"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    setSizeGripEnabled(true);
    // Must come before the sizes below: minimumSizeHint() is computed from the layout built here.
    buildControls();
    // The design size, grown where this system's fonts need more room than the design's.
    setMinimumSize(QSize(600, 470).expandedTo(minimumSizeHint()));
    resize(QSize(602, 470).expandedTo(minimumSize()));

    // Both functions are replaceable members; these are the defaults. This one reports OK or
    // Cancel through its result and touches the caller's font only when the user picked something
    // else.
    FontDialog1 = [](QFont& font, QWidget* owner) {
        QFontDialog dialog(owner);
        dialog.setWindowTitle(QStringLiteral("Font"));
        dialog.setOption(QFontDialog::MonospacedFonts);
        dialog.setCurrentFont(font);
        // What the dialog shows may round the size; a font left as shown stays as given.
        const QFont shown = dialog.currentFont();
        if (dialog.exec() != QDialog::Accepted) return false;
        if (dialog.selectedFont() != shown) font = dialog.selectedFont();
        return true;
    };
    // The range is inclusive at both ends, and the window becomes the parent of the progress
    // dialog.
    PrintJob = [this](THexEditorEx& v, int first, int last) {
        return RunPrintJob(v, first, last, m_printer, this);
    };
}

// Defined here rather than in the header, where HexPagePicture is only declared and m_preview
// could not delete it.
TfmPrinting::~TfmPrinting() = default;

// Creates the controls, connects them and lays them out. Most widgets start without a parent and
// get one when their layout is installed, so a control left out of the layouts would be neither
// shown nor freed with the window.
void TfmPrinting::buildControls() {
    Label1 = named(new QLabel(QStringLiteral("Page:")), "Label1");
    edPage = readOnlyEdit("edPage", QStringLiteral("1"));
    udPage = named(new TUpDown(edPage), "udPage");
    // A range of one page holds until ShowOptions has counted the real pages.
    udPage->setMinimum(1);
    udPage->setMaximum(1);
    udPage->setPosition(1);
    lbPageNum = named(new QLabel, "lbPageNum");
    Label2 = named(new QLabel(QStringLiteral("Zoom")), "Label2");
    edZoom = readOnlyEdit("edZoom", QStringLiteral("100"));
    udZoom = named(new TUpDown(edZoom), "udZoom");
    // The zoom is a percentage of the size at which the whole page fits the pane, from 50 to 500
    // in steps of 50.
    udZoom->setMinimum(50);
    udZoom->setMaximum(500);
    udZoom->setIncrement(50);
    udZoom->setPosition(100);

    btnSetup = named(new QToolButton, "btnSetup");
    btnSetup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (m_setupCommand) {
        // The command's look, not the command itself: the click runs btnSetupClick.
        btnSetup->setText(m_setupCommand->text());
        btnSetup->setToolTip(m_setupCommand->toolTip());
        btnSetup->setIcon(m_setupCommand->icon());
    }
    Button1 = named(new QPushButton(QStringLiteral("Print")), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Close")), "Button2");
    // In a dialog, push buttons are auto-default, and Enter in a margin or header field would
    // press one of them. Turning this off keeps Enter from starting a print.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    auto* printGroup = named(new QGroupBox(QStringLiteral("Print:")), "GroupBox1");
    rbPrintAllPages = named(new QRadioButton(QStringLiteral("All pages")), "rbPrintAllPages");
    rbPrintCurrentPage = named(new QRadioButton(QStringLiteral("Current page")), "rbPrintCurrentPage");
    rbPrintSelection = named(new QRadioButton(QStringLiteral("Selection")), "rbPrintSelection");
    rbPrintCurrentView = named(new QRadioButton(QStringLiteral("Editor view")), "rbPrintCurrentView");
    rbPrintAllPages->setChecked(true);
    // Stays disabled until opening() finds selected bytes in the document.
    rbPrintSelection->setEnabled(false);
    auto* radios = new QButtonGroup(this);
    auto* printLayout = new QVBoxLayout(printGroup);
    for (QRadioButton* rb : {rbPrintAllPages, rbPrintCurrentPage, rbPrintSelection, rbPrintCurrentView}) {
        radios->addButton(rb);
        printLayout->addWidget(rb);
        // Connected to clicked, which setChecked() does not emit, so choosing a button from code
        // needs its own call to writeRangeFlags().
        connect(rb, &QRadioButton::clicked, this, [this] { guarded([this] { rbPrintSelectionClick(); }); });
    }

    auto* marginGroup = named(new QGroupBox(QStringLiteral("Margins (Millimeters):")), "GroupBox2");
    edMarginTop = named(new QLineEdit, "edMarginTop");
    edMarginLeft = named(new QLineEdit, "edMarginLeft");
    edMarginRight = named(new QLineEdit, "edMarginRight");
    edMarginBottom = named(new QLineEdit, "edMarginBottom");
    auto* marginLayout = new QGridLayout(marginGroup);
    marginLayout->addWidget(edMarginTop, 0, 1);
    marginLayout->addWidget(edMarginLeft, 1, 0);
    marginLayout->addWidget(edMarginRight, 1, 2);
    marginLayout->addWidget(edMarginBottom, 2, 1);
    for (QLineEdit* edit : {edMarginTop, edMarginLeft, edMarginRight, edMarginBottom}) {
        edit->setFixedWidth(48);
        // textChanged also fires when code sets the text, so this handler relies on m_filling to
        // tell typing from filling.
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit] { guarded([this, edit] { edMarginTopChange(edit); }); });
    }

    cbColors = named(new QCheckBox(QStringLiteral("Print colors")), "cbColors");
    cbBack = named(new QCheckBox(QStringLiteral("Use background color")), "cbBack");
    cbSelBold = named(new QCheckBox(QStringLiteral("Highlight selection")), "cbSelBold");
    cbPrintRuler = named(new QCheckBox(QStringLiteral("Print ruler")), "cbPrintRuler");
    Button3 = named(new QPushButton(QStringLiteral("Font...")), "Button3");
    Button3->setAutoDefault(false);
    connect(cbColors, &QCheckBox::clicked, this, [this] { guarded([this] { cbColorsClick(); }); });
    connect(cbBack, &QCheckBox::clicked, this, [this] { guarded([this] { cbBackClick(); }); });
    connect(cbSelBold, &QCheckBox::clicked, this, [this] { guarded([this] { cbSelBoldClick(); }); });
    connect(cbPrintRuler, &QCheckBox::clicked, this, [this] { guarded([this] { cbPrintRulerClick(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });

    edPageHeader = named(new QLineEdit, "edPageHeader");
    edPageFooter = named(new QLineEdit, "edPageFooter");
    for (QLineEdit* edit : {edPageHeader, edPageFooter})
        connect(edit, &QLineEdit::textChanged, this, [this] { guarded([this] { edPageHeaderChange(); }); });

    sbPreview = named(new QScrollArea, "sbPreview");
    sbPreview->setFrameShape(QFrame::NoFrame);
    // The canvas keeps the size ScalePreview gives it; if the area resized it to fit, an enlarged
    // page could not be scrolled.
    sbPreview->setWidgetResizable(false);
    sbPreview->setBackgroundRole(QPalette::Dark);
    auto* canvas = new QWidget;
    canvas->setBackgroundRole(QPalette::Dark);
    imgPreview = named(new QLabel(canvas), "imgPreview");
    // The page sits 8 pixels inside the canvas; ScalePreview counts on the same border, 16 pixels
    // over both sides.
    imgPreview->move(8, 8);
    imgPreview->resize(0, 0);
    canvas->resize(16, 16);
    sbPreview->setWidget(canvas);
    // Lets eventFilter() fit the page again when the preview pane changes size.
    sbPreview->installEventFilter(this);

    connect(udPage, &TUpDown::clicked, this, [this] { guarded([this] { udPageClick(); }); });
    connect(udZoom, &TUpDown::clicked, this, [this] { guarded([this] { udZoomClick(); }); });
    connect(btnSetup, &QToolButton::clicked, this, [this] { guarded([this] { btnSetupClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);

    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(Label1);
    pageRow->addWidget(edPage);
    pageRow->addWidget(udPage);
    pageRow->addWidget(lbPageNum);
    pageRow->addSpacing(12);
    pageRow->addWidget(Label2);
    pageRow->addWidget(edZoom);
    pageRow->addWidget(udZoom);
    pageRow->addStretch();
    pageRow->addWidget(btnSetup);
    pageRow->addWidget(Button1);
    pageRow->addWidget(Button2);

    auto* options = new QVBoxLayout;
    options->addWidget(printGroup);
    options->addWidget(marginGroup);
    options->addWidget(cbColors);
    auto* backRow = new QHBoxLayout;
    // Indents the background box under the colour box it depends on.
    backRow->addSpacing(16);
    backRow->addWidget(cbBack);
    options->addLayout(backRow);
    options->addWidget(cbSelBold);
    options->addWidget(cbPrintRuler);
    options->addWidget(Button3, 0, Qt::AlignLeft);
    auto* texts = new QFormLayout;
    texts->setRowWrapPolicy(QFormLayout::WrapAllRows);
    texts->addRow(QStringLiteral("Page Header:"), edPageHeader);
    texts->addRow(QStringLiteral("Page Footer:"), edPageFooter);
    options->addLayout(texts);
    options->addStretch();

    auto* body = new QHBoxLayout;
    body->addLayout(options);
    body->addWidget(sbPreview, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(pageRow);
    top->addLayout(body, 1);
}

// Does the opening work once, on the first show. The automatic print is posted instead of called,
// so it starts from the event loop after this handler has returned.
void TfmPrinting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_shown) return;
    // Set before opening() runs, so another show event during it, or after it failed, does not
    // repeat it.
    m_shown = true;
    // A failure here is shown and the window opens all the same, without posting the print.
    if (guarded([this] { opening(); }) && m_autoPrint)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AutoPrintMessage)));
}

// Brings the range buttons in line with the stored flags, then fills the controls and the preview.
// A missing printer leaves here as an exception, unlike in refresh().
void TfmPrinting::opening() {
    rbPrintSelection->setEnabled(m_view.document().caret().selectionLength() > 0);
    if (rbPrintSelection->isEnabled() && (m_view.printOptions().Flags & pfSelectionOnly)) {
        rbPrintSelection->setChecked(true);
        // Clears pfCurrentViewOnly as well, so when both flags were stored and bytes are selected,
        // the selection wins and the next test fails.
        writeRangeFlags();
    }
    if (m_view.printOptions().Flags & pfCurrentViewOnly) {
        rbPrintCurrentView->setChecked(true);
        writeRangeFlags();
    }
    // Shown once here when the printer cannot be reached; later changes wait for one quietly.
    ShowOptions();
    BuildPreview();
    ScalePreview();
}

// The window closes after an automatic print whether or not the job succeeded; the caller learns
// the outcome from printed(), not from the dialog's result.
bool TfmPrinting::event(QEvent* event) {
    if (event->type() == QEvent::Type(AutoPrintMessage)) {
        guarded([this] { Button1Click(); });
        done(QDialog::Accepted);
        return true;
    }
    return QDialog::event(event);
}

bool TfmPrinting::eventFilter(QObject* watched, QEvent* event) {
    // The area already has its new size when this event arrives. The event is passed on
    // afterwards, so the area still handles it.
    if (watched == sbPreview && event->type() == QEvent::Resize) guarded([this] { ScalePreview(); });
    return QDialog::eventFilter(watched, event);
}

// ShowOptions goes first because it brings the page position into the valid range that
// BuildPreview reads. Failures of the layout pass through to the caller, and edMarginTopChange
// depends on that to detect unusable margins.
void TfmPrinting::refresh() {
    ShowOptions();
    if (!printerReachable()) return;
    BuildPreview();
    ScalePreview();
}

// Turns only an Exception from ensurePrinter into false; anything else passes through. The label
// is emptied together with m_preview, so no page of an earlier state stays visible.
bool TfmPrinting::printerReachable() {
    try {
        ensurePrinter(m_printer);
        return true;
    } catch (const Exception&) {
        // Opening said so, and Print says so again; the preview waits for a printer.
        m_preview.reset();
        imgPreview->clear();
        imgPreview->resize(0, 0);
        return false;
    }
}

// Fills every setting control from the view's options and fits the page position to the current
// page count. A failing page count is caught here, so it does not stop the controls from being
// filled.
void TfmPrinting::ShowOptions() {
    // Without this, setting the header would run edPageHeaderChange, which would store the old
    // text of the footer field over the footer option before it had been shown.
    m_filling = true;
    // Resets the flag on every way out, exceptions included; left set, it would make the handlers
    // ignore the user.
    const auto done = qScopeGuard([this] { m_filling = false; });
    THexPrintOptions& options = m_view.printOptions();

    cbColors->setChecked(!(options.Flags & pfMonochrome));
    cbBack->setEnabled(cbColors->isChecked());
    // Only the box is unchecked while colours are off; the stored flag stays, so the choice
    // returns when colours are switched on again. The selection highlight below works the same
    // way.
    cbBack->setChecked(cbBack->isEnabled() && (options.Flags & pfUseBackgroundColor));
    cbSelBold->setEnabled(!rbPrintSelection->isChecked());
    cbSelBold->setChecked(cbSelBold->isEnabled() && (options.Flags & pfSelectionBold));
    cbPrintRuler->setEnabled(m_view.showRuler());
    // Here the option itself is cleared, so a view without a ruler prints none, and the box stays
    // unchecked if the ruler comes back.
    if (!cbPrintRuler->isEnabled()) options.Flags &= ~pfIncludeRuler;
    cbPrintRuler->setChecked(options.Flags & pfIncludeRuler);

    showText(edMarginTop, QString::number(options.MarginTop));
    showText(edMarginLeft, QString::number(options.MarginLeft));
    showText(edMarginRight, QString::number(options.MarginRight));
    showText(edMarginBottom, QString::number(options.MarginBottom));

    int pages = 1;
    try {
        // Also picks up a printer added to the system since the window's printer was made;
        // without one there is no page to count, and the preview reports why.
        ensurePrinter(m_printer);
        pages = HexPageCount(m_view, m_printer);
    } catch (...) {
        pages = 1;
    }
    // Set before the position is corrected, since setPosition does not clamp. If 12 pages shrink
    // to 7 while page 9 is shown, the position becomes 7; with 0 pages it becomes 0 and the next
    // test leaves it there.
    udPage->setMaximum(pages);
    if (udPage->position() > udPage->maximum()) udPage->setPosition(udPage->maximum());
    // An empty document's page 0 gives way to page 1 once bytes have arrived.
    if (udPage->position() < udPage->minimum() && udPage->maximum() >= udPage->minimum())
        udPage->setPosition(udPage->minimum());
    edPage->setText(QString::number(udPage->position()));
    const bool several = udPage->maximum() > 1;
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, edPage, udPage, lbPageNum})
        w->setEnabled(several);
    lbPageNum->setText(QStringLiteral("of %1").arg(udPage->maximum()));

    showText(edPageHeader, options.PageHeader);
    showText(edPageFooter, options.PageFooter);
}

// Only lays out the page; ScalePreview must follow to show it. If this throws, m_preview stays
// empty while the label still holds its last image.
void TfmPrinting::BuildPreview() {
    // Cleared first: laying out the page lets other handlers of this window run.
    m_preview.reset();
    ensurePrinter(m_printer);
    m_preview = HexPagePreview(m_view, m_printer, udPage->position());
}

// Fits the page into the pane, applies the zoom and repaints from the existing layout, so zooming
// or resizing needs no new BuildPreview.
void TfmPrinting::ScalePreview() {
    if (!m_preview) return;
    const QSizeF physical = m_preview->physicalSize();
    // Guards the division below.
    if (physical.height() <= 0) return;
    const float r = float(physical.width() / physical.height());
    // Taken from the area, not its viewport, so scroll bars appearing at a high zoom do not change
    // the size the page is fitted to.
    const int W = sbPreview->width();
    const int H = sbPreview->height();
    const int Z = udZoom->position();
    int w = W - 16;
    // Tries the full width first, then falls back to the full height. In a 400 by 400 pane a page
    // of ratio 0.7 starts as 384 by 549, which is too tall, and becomes 269 by 384. At zoom 150
    // that gives 403 by 576, the fraction being dropped, on a canvas of 419 by 592.
    int h = int(std::lrint(w / r)); // ties to even
    if (h > H - 16) {
        h = H - 16;
        w = int(std::lrint(h * r));
    }
    w = w * Z / 100;
    h = h * Z / 100;
    // A pane smaller than the 16 pixel border gives negative sizes. They become 0, and painting is
    // skipped because an empty pixmap cannot be painted on.
    w = std::max(w, 0);
    h = std::max(h, 0);
    QPixmap bitmap(w, h);
    if (w > 0 && h > 0) {
        bitmap.fill(Qt::white);
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_preview->draw(painter, QRectF(0, 0, w, h));
    }
    imgPreview->setPixmap(bitmap);
    imgPreview->setGeometry(8, 8, w, h);
    sbPreview->widget()->resize(w + 16, h + 16);
}

void TfmPrinting::setFlag(int flag, bool on) {
    int& flags = m_view.printOptions().Flags;
    flags = on ? (flags | flag) : (flags & ~flag);
}

// Both flags end up clear for all pages and for the current page; that last choice is not stored
// in the options and is read from its button when printing.
void TfmPrinting::writeRangeFlags() {
    setFlag(pfSelectionOnly, rbPrintSelection->isChecked());
    setFlag(pfCurrentViewOnly, rbPrintCurrentView->isChecked());
}

// The range changes the page count and whether the selection highlight is available, so everything
// is refreshed.
void TfmPrinting::rbPrintSelectionClick() {
    if (m_filling) return;
    writeRangeFlags();
    refresh();
}

void TfmPrinting::cbColorsClick() {
    if (m_filling) return;
    // The flag means the opposite of the box: checked colours clear it.
    setFlag(pfMonochrome, !cbColors->isChecked());
    refresh();
}

void TfmPrinting::cbBackClick() {
    if (m_filling) return;
    setFlag(pfUseBackgroundColor, cbBack->isChecked());
    refresh();
}

void TfmPrinting::cbSelBoldClick() {
    if (m_filling) return;
    setFlag(pfSelectionBold, cbSelBold->isChecked());
    refresh();
}

void TfmPrinting::cbPrintRulerClick() {
    if (m_filling) return;
    setFlag(pfIncludeRuler, cbPrintRuler->isChecked());
    refresh();
}

void TfmPrinting::edPageHeaderChange() {
    if (m_filling) return;
    // Both texts are stored whichever field changed; the other one already matches its option.
    m_view.printOptions().PageHeader = edPageHeader->text();
    m_view.printOptions().PageFooter = edPageFooter->text();
    refresh();
}

// Tries the typed margins by laying out the page with them and takes them back if that fails. All
// four fields are read, but only the changed one is tested for being unfinished.
void TfmPrinting::edMarginTopChange(QLineEdit* changed) {
    // An empty field, or a sign still waiting for its digits, changes nothing yet.
    const QString text = changed->text();
    if (m_filling || text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+")) return;
    THexPrintOptions& options = m_view.printOptions();
    const THexPrintOptions saved = options;
    auto read = [](QLineEdit* edit, int& margin) {
        bool ok = false;
        const int value = edit->text().toInt(&ok);
        // Text that is not a whole number leaves the margin alone, and the refresh then puts the
        // old number back into the field.
        if (ok) margin = value;
    };
    read(edMarginLeft, options.MarginLeft);
    read(edMarginTop, options.MarginTop);
    read(edMarginRight, options.MarginRight);
    read(edMarginBottom, options.MarginBottom);
    // Without a printer there is no page to try the margins on: they stay as typed.
    if (!printerReachable()) {
        ShowOptions();
        return;
    }
    try {
        // ShowOptions swallows a failing page count, so margins that leave no usable page are
        // noticed when the preview is built.
        refresh();
        return;
    } catch (...) {
    }
    // Only the margins go back. If the earlier ones fail too, all four become 0, and in both cases
    // the error is thrown after the window shows usable values again.
    options.MarginLeft = saved.MarginLeft;
    options.MarginTop = saved.MarginTop;
    options.MarginRight = saved.MarginRight;
    options.MarginBottom = saved.MarginBottom;
    try {
        refresh();
    } catch (...) {
        options.MarginLeft = options.MarginTop = options.MarginRight = options.MarginBottom = 0;
        refresh();
    }
    throw Exception(QStringLiteral("Invalid page margins."));
}

void TfmPrinting::Button3Click() {
    // The dialog knows only the faces it lists: given a name it lacks ("Courier New") it
    // would preselect another face, so it starts from the face the font resolves to.
    const QFont inUse = m_view.printFontInUse();
    const QFontInfo resolved(inUse);
    QFont start(inUse);
    start.setFamily(resolved.family());
    start.setStyleName(resolved.styleName());
    start.setPointSizeF(HexPrintPointSize(inUse));
    QFont font = start;
    if (!FontDialog1 || !FontDialog1(font, this)) return;
    // An unchanged choice hands back the font in use, not the resolved face, so pressing OK does
    // not replace a font name by its substitute.
    m_view.setPrintFont(font == start ? inUse : font);
    refresh();
}

// Stepping a page changes no setting, so the controls are not refilled. After a failure m_preview
// is empty, and zooming or resizing does nothing until a later build succeeds.
void TfmPrinting::udPageClick() {
    if (m_filling) return;
    try {
        BuildPreview();
        ScalePreview();
    } catch (...) {
        // The image keeps what it showed.
    }
}

void TfmPrinting::udZoomClick() {
    ScalePreview();
}

// Does not go through refresh(), which would hide a missing printer; here BuildPreview lets that
// exception out. The controls come first because a new paper size can change the page count.
void TfmPrinting::btnSetupClick() {
    if (m_setupCommand) m_setupCommand->trigger();
    // After a setup a printer still missing is news again.
    ShowOptions();
    BuildPreview();
    ScalePreview();
}

void TfmPrinting::Button1Click() {
    // Throws when there is no printer, before a job starts, and m_printed keeps the result of the
    // previous job.
    ensurePrinter(m_printer);
    int first = 1;
    // An empty document has a maximum of 0, which gives the range 1 to 0, an empty one for the
    // job. With the current page chosen at page 3, the range is 3 to 3.
    int last = udPage->maximum();
    if (rbPrintCurrentPage->isChecked()) first = last = udPage->position();
    // Replaced by each job, so a cancelled second print turns an earlier success into false. An
    // unset PrintJob counts as not printed.
    m_printed = PrintJob && PrintJob(m_view, first, last);
}

// Blocks until the window closes. The dialog's own result is ignored, since closing with the Close
// button after a successful print must still report true.
bool ShowPrintWindow(THexEditorEx& view, QAction* setupCommand, bool autoPrint, QPrinter& printer,
                     QWidget* parent) {
    TfmPrinting window(view, setupCommand, printer, autoPrint, parent);
    window.exec();
    return window.printed();
}
