#include "storage/windowplacement.h"

#include <algorithm>

namespace {

// Edges in 64 bits: QRect's own arithmetic overflows near the ends of the int range.
struct Span {
    qint64 first; // inclusive
    qint64 end;   // exclusive
};

Span horizontal(const QRect& r) {
    return {r.left(), qint64(r.left()) + r.width()};
}
Span vertical(const QRect& r) {
    return {r.top(), qint64(r.top()) + r.height()};
}

qint64 overlap(Span a, Span b) {
    // Spans that do not meet give 0, not a negative number: two negative overlaps would multiply
    // to a positive area.
    return std::max<qint64>(0, std::min(a.end, b.end) - std::max(a.first, b.first));
}

// The stored span shortened to the screen's and shifted inside it.
qint64 fitStart(Span stored, Span screen, qint64 length) {
    // `length` must already be cut to the screen, or clamp's bounds would cross. On a screen from
    // 0 to 1920, a window 800 wide stored at 1500 moves to 1120.
    return std::clamp(stored.first, screen.first, screen.end - length);
}

// The rectangle grown by the frame, in 64 bits.
struct Extent {
    Span x;
    Span y;
};

Extent outer(const QRect& window, const QMargins& frame) {
    const Span x = horizontal(window);
    const Span y = vertical(window);
    return {{x.first - frame.left(), x.end + frame.right()}, {y.first - frame.top(), y.end + frame.bottom()}};
}

} // namespace

std::optional<QRect> fitIntoArea(const QRect& window, const QRect& area, const QMargins& frame) {
    if (window.width() <= 0 || window.height() <= 0 || area.isEmpty()) return std::nullopt;
    const Extent e = outer(window, frame);
    const qint64 width = std::min(e.x.end - e.x.first, qint64(area.width()));
    const qint64 height = std::min(e.y.end - e.y.first, qint64(area.height()));
    const qint64 left = fitStart(e.x, horizontal(area), width);
    const qint64 top = fitStart(e.y, vertical(area), height);
    // A frame wider than the screen still leaves the window a pixel.
    const qint64 innerWidth = std::max<qint64>(1, width - frame.left() - frame.right());
    const qint64 innerHeight = std::max<qint64>(1, height - frame.top() - frame.bottom());
    return QRect(int(left + frame.left()), int(top + frame.top()), int(innerWidth), int(innerHeight));
}

std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& availableScreens,
                                  const QMargins& frame) {
    if (stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    const Extent e = outer(stored, frame);
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : availableScreens) {
        if (screen.isEmpty()) continue;
        const qint64 area = overlap(e.x, horizontal(screen)) * overlap(e.y, vertical(screen));
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    if (!best) return std::nullopt;
    return fitIntoArea(stored, *best, frame);
}
