/*
 * Fills a drop-down with the values of one port setting and carries the user's pick back to the
 * port. Binding replaces the items and selects the one that shows the port's value; for the fixed
 * lists, item position and enumeration value are the same number in both directions. A pick runs
 * through onUserActivated to applySetting, while a selection made by code only changes what is
 * shown. Changes to the items, the font or the style lead to fitWidth, which recomputes the width.
 */
#include "comport/widget/comcombobox.h"

#include "comport/comport.h"
#include "core/guard.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// The n-th item stands for the n-th value of the setting's enumeration.
QStringList fixedItems(TComProperty property) {
    switch (property) {
    case cpBaudRate:
        return {QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
                QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
                QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
                QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
                QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
                QStringLiteral("256000")};
    case cpDataBits:
        return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
    case cpParity:
        return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
                QStringLiteral("Space")};
    case cpStopBits:
        return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    case cpPort:
    case cpNone:
        break;
    }
    // Neither has a fixed list: port names are enumerated at run time, and an unbound selector
    // stays empty.
    return {};
}

// The reverse of currentValueText for the fixed lists: "8" under cpDataBits is found at position
// 3, which becomes the enumeration value. A text not in the list gives -1, and applySetting then
// leaves the port alone.
int valueIndex(TComProperty property, const QString& text) {
    const QStringList items = fixedItems(property);
    for (int i = 0; i < items.size(); ++i)
        if (QString::compare(items[i], text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString currentValueText(const TComPort& port, TComProperty property) {
    const QStringList items = fixedItems(property);
    int index = -1;
    switch (property) {
    case cpPort:
        return port.port();
    case cpBaudRate:
        index = port.baudRate();
        break;
    case cpDataBits:
        index = port.dataBits();
        break;
    case cpParity:
        index = port.parity().Bits;
        break;
    case cpStopBits:
        index = port.stopBits();
        break;
    case cpNone:
        break;
    }
    // A value outside the list gives an empty text, which matches no fixed item, so bind selects
    // nothing.
    return index >= 0 && index < items.size() ? items[index] : QString();
}

} // namespace

TComComboBox::TComComboBox(QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    // activated is the user's pick only; programmatic selection never emits it.
    connect(this, &QComboBox::activated, this, &TComComboBox::onUserActivated);
    connect(this, &QComboBox::currentIndexChanged, this, &TComComboBox::showPortPath);
    // These connections belong to the model the box has now; a model set later would need its own.
    QAbstractItemModel* items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this, &TComComboBox::fitWidth);
    connect(items, &QAbstractItemModel::rowsRemoved, this, &TComComboBox::fitWidth);
    connect(items, &QAbstractItemModel::dataChanged, this, &TComComboBox::fitWidth);
    connect(items, &QAbstractItemModel::modelReset, this, &TComComboBox::fitWidth);
}

void TComComboBox::bind(TComPort* port, TComProperty property) {
    // Without this a rebound selector would still follow its old port, and binding the same port
    // twice would run each slot twice.
    if (m_port) disconnect(m_port, nullptr, this, nullptr);
    m_port = port;
    m_property = property;
    // Only the port selector follows later changes; the other settings are read once, at the
    // selection below.
    if (port && property == cpPort) {
        connect(port, &TComPort::connectedChanged, this, &TComComboBox::showPortInUse);
        connect(port, &TComPort::portChanged, this, &TComComboBox::showPortPath);
    }
    clear();
    if (property == cpPort)
        addItems(TComPort::enumeratePorts());
    else
        addItems(fixedItems(property));
    // QComboBox selects the first item by itself when an empty list is filled, so "no match" has
    // to be set as -1 explicitly.
    setCurrentIndex(port && property != cpNone ? findText(currentValueText(*port, property), Qt::MatchExactly)
                                               : -1);
    showPortInUse();
    // currentIndexChanged stays silent when the index does not change, so the tooltip is also
    // refreshed here.
    showPortPath();
}

void TComComboBox::showPortInUse() {
    if (!m_port || m_property != cpPort || !m_port->connected()) return;
    const QString name = m_port->port();
    int index = findText(name, Qt::MatchExactly);
    if (index < 0) {
        addItem(name);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TComComboBox::showPortPath() {
    // Port names can be long paths; the whole path is always one hover away.
    if (m_property != cpPort) return;
    // A selected item wins over the port's own name, so the tooltip describes what the box
    // displays even before the pick is applied.
    const QString name = currentIndex() >= 0 ? currentText() : m_port ? m_port->port() : QString();
    const QString tip = name.isEmpty() ? QString() : TComPort::locationOf(name);
    if (toolTip() != tip) setToolTip(tip);
}

void TComComboBox::setDesignWidth(int width) {
    m_designWidth = width;
    fitWidth();
}

void TComComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitWidth();
}

void TComComboBox::fitWidth() {
    if (m_designWidth <= 0) return;
    const QFontMetrics metrics = fontMetrics();
    int longest = 0;
    // Every entry is measured, not just the selected one, so the width does not jump with the
    // selection.
    for (int i = 0; i < count(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(itemText(i)));
    // The label is drawn a pixel inside each side of the style's text area.
    const int needed = longest + 2;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    int width = m_designWidth;
    // Frame, arrow and margins need not be the same at every width; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        // Before the first layout the height may be too small to be real, so the size hint sets a
        // lower bound.
        option.rect = QRect(0, 0, width, std::max(height(), sizeHint().height()));
        const int text =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
        if (text >= needed) break;
        // With a design width of 60, 50 needed and a text field of 38, the width becomes 72; if
        // the frame and arrow still take 22, the next round measures 50 and stops. The width never
        // drops below the design width.
        width += needed - text;
    }
    // Setting an unchanged width again would only cost another layout pass.
    if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
}

// An index past the last item clears the selection. The tooltip still follows, through
// currentIndexChanged.
void TComComboBox::setItemIndexQuietly(int index) {
    setCurrentIndex(index < count() ? index : -1);
}

void TComComboBox::applySetting() {
    if (!m_port || currentIndex() < 0) return;
    const QString text = currentText();
    if (m_property == cpPort) {
        m_port->setPort(text);
        return;
    }
    const int value = valueIndex(m_property, text);
    if (value < 0) return;
    switch (m_property) {
    case cpBaudRate:
        m_port->setBaudRate(TBaudRate(value));
        break;
    case cpDataBits:
        m_port->setDataBits(TDataBits(value));
        break;
    case cpParity: {
        // Only the parity kind is replaced; the other fields of the port's parity settings go back
        // as they were.
        TComParity parity = m_port->parity();
        parity.Bits = TParityBits(value);
        m_port->setParity(parity);
        break;
    }
    case cpStopBits:
        m_port->setStopBits(TStopBits(value));
        break;
    case cpPort:
    case cpNone:
        break;
    }
}

// The index is not needed, since applySetting reads the current item. With auto-apply off, the
// pick is only shown until applySetting is called.
void TComComboBox::onUserActivated(int) {
    if (m_autoApply) guarded([this] { applySetting(); });
}
