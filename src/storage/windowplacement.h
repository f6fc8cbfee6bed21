#pragma once
// Fits a stored window rectangle to the screens there are now, so a file written on a
// larger desktop, or edited by hand, cannot put the window out of reach or make it huge.

#include <QList>
#include <QRect>
#include <optional>

// The rectangle moved and shrunk into the available area of the screen it overlaps most;
// nothing when it overlaps none (or is empty), so the design placement stays.
std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& availableScreens);
