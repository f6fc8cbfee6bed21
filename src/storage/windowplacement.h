#pragma once
// Fits a window rectangle to the screens there are now, so the design size on a small screen,
// or a file written on a larger desktop or edited by hand, cannot put the window out of reach
// or make it huge. Rectangles are the window's own; `frame` is what the window system adds
// around it (none where the platform does not tell), and the frame is what must fit.

#include <QList>
#include <QMargins>
#include <QRect>
#include <optional>

// The window moved and shrunk so that its frame lies inside `area`; a window whose frame fits
// already stays as it is. Empty for an empty window or area.
std::optional<QRect> fitIntoArea(const QRect& window, const QRect& area, const QMargins& frame = {});

// As fitIntoArea, into the available area of the screen the frame overlaps most; nothing
// when it overlaps none (or is empty), so the design placement stays.
std::optional<QRect> fitToScreens(const QRect& stored, const QList<QRect>& availableScreens,
                                  const QMargins& frame = {});
