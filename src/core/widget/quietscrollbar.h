#pragma once
// A scroll bar that repaints only when what it shows moves, and cheaply when it does. While
// data streams in, a view's range and value change every frame, but the slider, long since
// at its smallest and at the bottom, mostly stays on the same pixels. When it moves, the bar
// under it is copied from a drawing kept of it: the styled groove's tall gradients and lines
// are filled on worker threads, and handing them over costs far more than the copy. The bar
// fills its own background, so it repaints alone, not the view and window under it.

#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <optional>

class QuietScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Range, steps and value set together: a new range before its value would show a slider
    // off its place for a moment, and ask for a paint.
    void setAll(int maximum, int pageStep, int singleStep, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    std::optional<Look> m_painted;
    // The bar's groove, as last drawn with nothing hovered or pressed.
    struct Groove {
        QSize size;
        QStyle::State state;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        qreal ratio = 1;
        QPixmap pixels;
        bool operator==(const Groove& other) const {
            return size == other.size && state == other.state && palette == other.palette &&
                   style == other.style && ratio == other.ratio;
        }
    };
    Groove m_groove;
    bool m_settingAll = false;
    bool m_changedMeanwhile = false;
};
