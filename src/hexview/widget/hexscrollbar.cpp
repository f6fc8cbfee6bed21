#include "hexview/widget/hexscrollbar.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

HexScrollBar::HexScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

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
    m_painted = look();
    QScrollBar::paintEvent(event);
}
