/*
 * Carries the main window's geometry and show state, the serial port's settings, the combo box
 * selections and the timeline dock's layout between the live objects and one section of an XML
 * settings file. Restoring first fits the window, reloads the file and then applies the values
 * piecemeal, so a missing or unreadable one leaves the current setting alone. Saving clears the
 * section and writes it anew within one update of the file object. Both directions share the key
 * constants and the name and text conversions, so a change to either must suit both. The dock has
 * to be handed over before restore or save, otherwise its part is skipped.
 */
#include "app/formstorage.h"

#include "app/settingslocation.h"

#include "comport/comport.h"
#include "comport/widget/comcombobox.h"
#include "core/exception.h"
#include "storage/storedvalues.h"
#include "storage/windowplacement.h"
#include "storage/xmlsettings.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace {

const QString RootName = QStringLiteral("Configuration");
// Must stay above the keys: they are built from it during static initialisation, which runs in
// order of definition within this file.
const QString Section = QStringLiteral("fmMain\\");

// Window show states as the placement records them.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;

QString path(const QString& name) {
    return Section + name;
}

// Every key, spelled once for restore and save.
const QString FormVersionKey = path(QStringLiteral("FormVersion"));
const QString ShowCmdKey = path(QStringLiteral("ShowCmd"));
const QString FlagsKey = path(QStringLiteral("Flags"));
const QString PixelsPerInchKey = path(QStringLiteral("PixelsPerInch"));
// These two stay without the section prefix because savePlacement() also appends a screen size to
// them before calling path().
const QString MinMaxPosName = QStringLiteral("MinMaxPos");
const QString NormPosName = QStringLiteral("NormPos");
const QString PortKey = path(QStringLiteral("cp_Port"));
const QString BaudRateKey = path(QStringLiteral("cp_BaudRate"));
const QString DataBitsKey = path(QStringLiteral("cp_DataBits"));
const QString ParityBitsKey = path(QStringLiteral("cp_Parity\\Bits"));
const QString ParityCheckKey = path(QStringLiteral("cp_Parity\\Check"));
const QString ParityReplaceKey = path(QStringLiteral("cp_Parity\\Replace"));
const QString ParityReplaceCharKey = path(QStringLiteral("cp_Parity\\ReplaceChar"));
const QString StopBitsKey = path(QStringLiteral("cp_StopBits"));
const QString TimelineVisibleKey = path(QStringLiteral("dockTimeline\\Visible"));
const QString TimelineSideKey = path(QStringLiteral("dockTimeline\\Side"));
const QString TimelineWidthKey = path(QStringLiteral("dockTimeline\\Width"));
const QString LeftSide = QStringLiteral("Left");
const QString RightSide = QStringLiteral("Right");

// Keys count from 1 while the array counts from 0: index 0 gives "fmMain\ccb1_ItemIndex".
QString selectorKey(std::size_t index) {
    return path(QStringLiteral("ccb%1_ItemIndex").arg(index + 1));
}

using StoredValues::boolText;
using StoredValues::rectText;
using StoredValues::toBool;
using StoredValues::toInt;
using StoredValues::toRect;

QList<QRect> availableScreens() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// Can still be null when the application has no screen at all, so callers test the result.
QScreen* screenOf(const QWidget& window) {
    QScreen* screen = window.screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Applies one restored setting; a value the port refuses is skipped like an unknown name.
template <typename F> void applyQuietly(F&& apply) {
    // Only Exception is swallowed; anything else ends the restore.
    try {
        apply();
    } catch (const Exception&) {
    }
}

} // namespace

// The window, the port and the selectors are borrowed and must outlive this object; a selector may
// be null. m_file is built from m_fileName, not from the moved-from parameter, which relies on
// m_fileName being declared first in the class.
TFormStorage::TFormStorage(QWidget& window, TComPort& cp, std::array<TComComboBox*, 5> selectors,
                           QString fileName)
    : m_window(window)
    , m_cp(cp)
    , m_selectors(selectors)
    , m_fileName(std::move(fileName))
    , m_file(std::make_unique<XmlSettingsFile>(m_fileName, RootName)) {}

// Defined here because the header only forward-declares XmlSettingsFile, and unique_ptr needs the
// complete type to delete it. It does not save.
TFormStorage::~TFormStorage() = default;

QString TFormStorage::defaultFileName() {
    return settingsFilePath(QStringLiteral("analyzer.xml"));
}

void TFormStorage::restore() {
    // The design size first: whatever the file holds, the window starts inside the screen.
    fitToScreen();
    m_file->reload();
    // A missing or unreadable version counts as 0, the value save() writes; only a negative one
    // stops the restore, leaving the window merely fitted.
    const int formVersion = toInt(m_file->value(FormVersionKey)).value_or(0);
    if (formVersion < 0) return;
    restorePlacement();
    restorePortSettings();
    restoreSelectors();
    restoreTimeline();
}

// Width of the window frame on each side. With the inner rectangle spanning x 108 to 907 and the
// outer one 100 to 915, left and right both come out as 8; when both rectangles are equal, all
// margins are 0.
QMargins TFormStorage::frameMargins() const {
    const QRect inner = m_window.geometry();
    const QRect outer = m_window.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

void TFormStorage::fitToScreen() {
    const QScreen* screen = screenOf(m_window);
    if (!screen) return;
    // geometry() and setGeometry() exclude the frame, so its margins go along separately for the
    // fit to allow for them.
    const QRect current = m_window.geometry();
    if (const auto fitted = fitIntoArea(current, screen->availableGeometry(), frameMargins());
        fitted && *fitted != current)
        m_window.setGeometry(*fitted);
}

void TFormStorage::restorePlacement() {
    // Geometry is set before the show state, so a window restored as maximised has this rectangle
    // to return to. If the text is no rectangle or no fit is found, the present geometry stays.
    if (const auto normal = toRect(m_file->value(path(NormPosName))))
        if (const auto fitted = fitToScreens(*normal, availableScreens(), frameMargins()))
            m_window.setGeometry(*fitted);

    const auto showCmd = toInt(m_file->value(ShowCmdKey));
    if (!showCmd) return;
    // Only these two bits are replaced, other state flags survive. A stored 3 maximises, 1 leaves
    // both bits off, and an unknown number such as 7 returns before the state is touched.
    Qt::WindowStates state = m_window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (*showCmd == ShowMaximized)
        state |= Qt::WindowMaximized;
    else if (*showCmd == ShowMinimized)
        state |= Qt::WindowMinimized;
    else if (*showCmd != ShowNormal)
        return;
    m_window.setWindowState(state);
}

void TFormStorage::restorePortSettings() {
    const QString port = PortKey;
    // Asked with contains() because a port name has no parser here that could turn down the text
    // of a missing key.
    if (m_file->contains(port)) applyQuietly([&] { m_cp.setPort(m_file->value(port)); });

    // Left uninitialised: it is read only after the name was recognised. The same holds for the
    // other enumerations below.
    TBaudRate baud;
    if (baudRateFromName(m_file->value(BaudRateKey).trimmed(), &baud))
        applyQuietly([&] { m_cp.setBaudRate(baud); });

    TDataBits dataBits;
    if (dataBitsFromName(m_file->value(DataBitsKey).trimmed(), &dataBits))
        applyQuietly([&] { m_cp.setDataBits(dataBits); });

    // Starts from the port's current parity, so an element absent from the file keeps its present
    // value, and the parts found are applied together in one setParity() call.
    TComParity parity = m_cp.parity();
    bool parityFound = false;
    TParityBits bits;
    if (parityBitsFromName(m_file->value(ParityBitsKey).trimmed(), &bits)) {
        parity.Bits = bits;
        parityFound = true;
    }
    if (const auto check = toBool(m_file->value(ParityCheckKey))) {
        parity.Check = *check;
        parityFound = true;
    }
    if (const auto replace = toBool(m_file->value(ParityReplaceKey))) {
        parity.Replace = *replace;
        parityFound = true;
    }
    // The range test precedes the narrowing cast; without it 256 would wrap to 0.
    if (const auto replaceChar = toInt(m_file->value(ParityReplaceCharKey));
        replaceChar && *replaceChar >= 0 && *replaceChar <= 255) {
        parity.ReplaceChar = uint8_t(*replaceChar);
        parityFound = true;
    }
    if (parityFound) applyQuietly([&] { m_cp.setParity(parity); });

    TStopBits stopBits;
    if (stopBitsFromName(m_file->value(StopBitsKey).trimmed(), &stopBits))
        applyQuietly([&] { m_cp.setStopBits(stopBits); });
}

void TFormStorage::restoreSelectors() {
    for (std::size_t i = 0; i < m_selectors.size(); ++i) {
        TComComboBox* selector = m_selectors[i];
        if (!selector) continue;
        const auto index = toInt(m_file->value(selectorKey(i)));
        // -1 stands for no selection and is valid. With three items, -1 to 2 are accepted and 3 is
        // skipped, as the list may have become shorter since the save.
        if (!index || *index < -1 || *index >= selector->count()) continue;
        selector->setItemIndexQuietly(*index);
    }
}

void TFormStorage::save() {
    // Paired with endUpdate() on both ways out, so an exception while collecting values cannot
    // leave the update open.
    m_file->beginUpdate();
    try {
        // Written afresh, so the elements follow the order of writing whatever an older file
        // held, and placement twins of another screen size do not pile up.
        m_file->clear(Section);
        m_file->setValue(FormVersionKey, QStringLiteral("0"));
        savePlacement();
        savePortSettings();
        saveSelectors();
        saveTimeline();
    } catch (...) {
        // The result is ignored here because the original exception is the one passed on; m_saved
        // keeps its value on this path.
        m_file->endUpdate();
        throw;
    }
    // Said once: a failed save is not tried again while the window goes away.
    m_saved = true;
    if (!m_file->endUpdate())
        throw Exception(QStringLiteral("In %1 kann nicht geschrieben werden").arg(m_fileName));
}

void TFormStorage::savePlacement() {
    // Minimised is tested first: a window minimised while maximised carries both flags and is
    // stored as 2. Full screen alone is stored as 1.
    int showCmd = ShowNormal;
    if (m_window.isMinimized())
        showCmd = ShowMinimized;
    else if (m_window.isMaximized())
        showCmd = ShowMaximized;

    // While maximised or full screen, geometry() would give the enlarged rectangle, so the one to
    // return to is taken instead. It can be empty, and then the current geometry stands in.
    QRect normal =
        (m_window.isMaximized() || m_window.isFullScreen()) ? m_window.normalGeometry() : m_window.geometry();
    if (normal.isEmpty()) normal = m_window.geometry();

    QScreen* screen = screenOf(m_window);
    const int pixelsPerInch = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    const QSize screenSize = screen ? screen->size() : QSize(0, 0);
    const QString minMaxPos = QString::asprintf("%d,%d,%d,%d", -1, -1, -1, -1);
    const QString normPos = rectText(normal);
    // A 1920x1080 screen gives "(1920x1080)". Parentheses are not allowed in XML names, hence the
    // elementName() call on the suffixed keys below.
    const QString sizeSuffix = QStringLiteral("(%1x%2)").arg(screenSize.width()).arg(screenSize.height());

    m_file->setValue(ShowCmdKey, QString::number(showCmd));
    m_file->setValue(FlagsKey, QStringLiteral("0"));
    m_file->setValue(PixelsPerInchKey, QString::number(pixelsPerInch));
    m_file->setValue(path(MinMaxPosName), minMaxPos);
    m_file->setValue(path(NormPosName), normPos);
    m_file->setValue(path(XmlSettingsFile::elementName(MinMaxPosName + sizeSuffix)), minMaxPos);
    m_file->setValue(path(XmlSettingsFile::elementName(NormPosName + sizeSuffix)), normPos);
}

void TFormStorage::savePortSettings() {
    const TComParity parity = m_cp.parity();
    m_file->setValue(PortKey, m_cp.port());
    m_file->setValue(BaudRateKey, baudRateName(m_cp.baudRate()));
    m_file->setValue(DataBitsKey, dataBitsName(m_cp.dataBits()));
    m_file->setValue(ParityBitsKey, parityBitsName(parity.Bits));
    m_file->setValue(ParityCheckKey, boolText(parity.Check));
    m_file->setValue(ParityReplaceKey, boolText(parity.Replace));
    // Written as a decimal number, not as a character: 65 is stored as "65", which is what the
    // restore parses.
    m_file->setValue(ParityReplaceCharKey, QString::number(parity.ReplaceChar));
    m_file->setValue(StopBitsKey, stopBitsName(m_cp.stopBits()));
}

void TFormStorage::saveSelectors() {
    for (std::size_t i = 0; i < m_selectors.size(); ++i) {
        const TComComboBox* selector = m_selectors[i];
        // A null selector is written as -1, so the keys are the same whichever selectors exist.
        const int index = selector ? selector->currentIndex() : -1;
        m_file->setValue(selectorKey(i), QString::number(index));
    }
}

void TFormStorage::restoreTimeline() {
    auto* window = qobject_cast<QMainWindow*>(&m_window);
    if (!m_timeline || !window) return;
    // Each element on its own: a file from before the timeline keeps the first-start layout.
    const QString side = m_file->value(TimelineSideKey).trimmed();
    if (side.compare(LeftSide, Qt::CaseInsensitive) == 0)
        window->addDockWidget(Qt::LeftDockWidgetArea, m_timeline);
    else if (side.compare(RightSide, Qt::CaseInsensitive) == 0)
        window->addDockWidget(Qt::RightDockWidgetArea, m_timeline);
    // Must come before the isHidden() test below, which decides when the width is applied.
    if (const auto visible = toBool(m_file->value(TimelineVisibleKey))) m_timeline->setVisible(*visible);
    const auto width = toInt(m_file->value(TimelineWidthKey));
    if (!width || *width <= 0) return;
    // A dock takes its width once the window has laid it out: after this show, or when a
    // hidden one is first shown.
    QDockWidget* dock = m_timeline;
    const auto resize = [window, dock, width = *width] {
        // A zero timer runs once control is back in the event loop. With the dock as its context
        // it is dropped if the dock is destroyed first.
        QTimer::singleShot(0, dock,
                           [window, dock, width] { window->resizeDocks({dock}, {width}, Qt::Horizontal); });
    };
    // isHidden() is false for a dock that will appear together with a window not shown yet;
    // isVisible() would be false there too and choose the wrong branch.
    if (!dock->isHidden()) {
        resize();
        return;
    }
    // The handle exists only after connect() returns, yet the slot needs it to disconnect itself,
    // so both share it through this pointer.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [once, resize](bool visible) {
        if (!visible) return;
        // Once only, so that later hiding and showing does not undo a width the user has chosen
        // since.
        QObject::disconnect(*once);
        resize();
    });
}

void TFormStorage::saveTimeline() {
    auto* window = qobject_cast<QMainWindow*>(&m_window);
    if (!m_timeline || !window) return;
    // Any area other than the left one is stored as "Right".
    const bool left = window->dockWidgetArea(m_timeline) == Qt::LeftDockWidgetArea;
    // isHidden() tells whether the dock itself was hidden; isVisible() would also be false merely
    // because the window is already closed.
    m_file->setValue(TimelineVisibleKey, boolText(!m_timeline->isHidden()));
    m_file->setValue(TimelineSideKey, left ? LeftSide : RightSide);
    m_file->setValue(TimelineWidthKey, QString::number(m_timeline->width()));
}
