#include "hexview/widget/hexscrollbar.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

HexScrollBar::HexScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // The bar fills its own background, so a moving slider repaints the bar alone and not
    // the view and window under it.
    setAutoFillBackground(true);
}

HexScrollBar::Look HexScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Styles may draw an arrow as disabled at its end.
    now.atMinimum = value() == minimum();
    now.atMaximum = value() == maximum();
    return now;
}

void HexScrollBar::setAll(int maximum, int pageStep, int singleStep, int value) {
    m_settingAll = true;
    m_changedMeanwhile = false;
    {
        // The scroll area lays its bars out again on every new range, raising both, which
        // repaints them whole; it needs to hear only when the bar comes or goes.
        const bool comesOrGoes = (this->maximum() > minimum()) != (maximum > 0) || minimum() != 0;
        const QSignalBlocker quiet(comesOrGoes ? nullptr : this);
        setRange(0, maximum);
    }
    setPageStep(pageStep);
    setSingleStep(singleStep);
    setValue(value);
    m_settingAll = false;
    if (m_changedMeanwhile) sliderChange(SliderRangeChange);
}

void HexScrollBar::sliderChange(SliderChange change) {
    if (m_settingAll) {
        m_changedMeanwhile = true;
        return;
    }
    // Hover, press, focus, resize and style changes repaint by themselves; a change of
    // range, step or value shows only when it moves the slider.
    if (m_painted && isVisible() && *m_painted == look()) return;
    QScrollBar::sliderChange(change);
}

void HexScrollBar::paintEvent(QPaintEvent* event) {
    const Look now = look();
    m_painted = now;
    // A hovered or pressed part is drawn by the bar's own state, which only it knows.
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const qint64 palette = qint64(this->palette().cacheKey());
    const auto same = [&](const Drawn& drawn) {
        return !drawn.pixels.isNull() && drawn.look == now && drawn.size == size() && drawn.state == option.state &&
               drawn.palette == palette && drawn.style == style() && drawn.ratio == ratio;
    };
    auto found = std::find_if(m_drawn.begin(), m_drawn.end(), same);
    if (found == m_drawn.end()) {
        Drawn& slot = m_drawn[m_nextDrawn];
        m_nextDrawn = (m_nextDrawn + 1) % m_drawn.size();
        slot = {now, size(), option.state, palette, style(), ratio, QPixmap(size() * ratio)};
        slot.pixels.setDevicePixelRatio(ratio);
        slot.pixels.fill(Qt::transparent);
        // What the bar's own paint draws with nothing hovered or pressed.
        QPainter pixmapPainter(&slot.pixels);
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &pixmapPainter, this);
        found = m_drawn.begin() + (&slot - m_drawn.data());
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, found->pixels);
}
