#pragma once
// A scroll bar that repaints only when what it shows moves. While data streams in, the
// view's range and value change every frame, but the slider, long since at its smallest and
// at the bottom, stays on the same pixels; painting the styled groove again each frame is
// most of what a frame costs besides the new rows.

#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <array>
#include <optional>

class HexScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit HexScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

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
    // The bar as last drawn at a few slider places, for a bar the mouse is away from: while
    // data streams in, the slider steps between neighbouring pixels, and drawing the styled
    // bar again (gradients filled on worker threads) costs far more than copying it.
    struct Drawn {
        Look look;
        QSize size;
        QStyle::State state;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        qreal ratio = 1;
        QPixmap pixels;
    };
    std::array<Drawn, 4> m_drawn;
    size_t m_nextDrawn = 0;
    bool m_settingAll = false;
    bool m_changedMeanwhile = false;
};
