/*
 * Brings a stored window rectangle back onto a screen that exists now. The screen sharing the
 * largest area with it wins; the size is then cut to that screen and the position shifted inside.
 * Without any overlap the result is nullopt.
 */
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

} // namespace

std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& availableScreens) {
    if (stored.width() <= 0 || stored.height() <= 0) return std::nullopt;
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& screen : availableScreens) {
        if (screen.isEmpty()) continue;
        const qint64 area =
            overlap(horizontal(stored), horizontal(screen)) * overlap(vertical(stored), vertical(screen));
        // Strictly greater, so a tie keeps the earlier screen and a zero area never wins.
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    if (!best) return std::nullopt;
    const qint64 width = std::min<qint64>(stored.width(), best->width());
    const qint64 height = std::min<qint64>(stored.height(), best->height());
    const qint64 left = fitStart(horizontal(stored), horizontal(*best), width);
    const qint64 top = fitStart(vertical(stored), vertical(*best), height);
    return QRect(int(left), int(top), int(width), int(height));
}
