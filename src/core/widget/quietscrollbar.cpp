#include "core/widget/quietscrollbar.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>


QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    // The bar fills its own background, so a moving slider repaints the bar alone and not
    // the view and window under it.
    setAutoFillBackground(true);
}

QuietScrollBar::Look QuietScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // Styles may draw an arrow as disabled at its end.
    now.atMinimum = value() == minimum();
    now.atMaximum = value() == maximum();
    return now;
}

void QuietScrollBar::setAll(int maximum, int pageStep, int singleStep, int value) {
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

void QuietScrollBar::sliderChange(SliderChange change) {
    if (m_settingAll) {
        m_changedMeanwhile = true;
        return;
    }
    // Hover, press, focus, resize and style changes repaint by themselves; a change of
    // range, step or value shows only when it moves the slider.
    if (m_painted && isVisible() && *m_painted == look()) return;
    QScrollBar::sliderChange(change);
}

namespace {

// The groove is kept; the slider, the pages beside it and the arrows drawn over its ends
// (small, and the style draws them after the slider) are drawn each time.
constexpr QStyle::SubControls Kept{QStyle::SC_ScrollBarGroove};

} // namespace

void QuietScrollBar::paintEvent(QPaintEvent* event) {
    const Look now = look();
    m_painted = now;
    // A hovered or pressed part is drawn by the bar's own state, which only it knows.
    if (underMouse() || isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.activeSubControls = QStyle::SC_None;
    Groove groove{size(), option.state, qint64(palette().cacheKey()), style(), devicePixelRatioF(), {}};
    if (m_groove.pixels.isNull() || !(m_groove == groove)) {
        // Opaque, so it is copied, not blended: what the bar's own paint draws over its
        // background, the groove.
        groove.pixels = QPixmap(size() * groove.ratio);
        groove.pixels.setDevicePixelRatio(groove.ratio);
        groove.pixels.fill(palette().color(backgroundRole()));
        QPainter pixmapPainter(&groove.pixels);
        QStyleOptionSlider bare = option;
        bare.subControls = Kept;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &bare, &pixmapPainter, this);
        m_groove = std::move(groove);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_groove.pixels);
    option.subControls = QStyle::SC_All & ~Kept;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
