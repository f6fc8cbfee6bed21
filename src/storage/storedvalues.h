#pragma once
// Text forms of the values the settings store keeps: integers, booleans and window
// rectangles. Reading accepts what a hand edit may leave (blanks, any letter case) and
// refuses anything it cannot represent exactly.

#include <QRect>
#include <QString>
#include <QStringView>
#include <optional>

namespace StoredValues {

std::optional<int> toInt(QStringView text);
// "TRUE", "YES", "Y" and "FALSE", "NO", "N", in any letter case.
std::optional<bool> toBool(QStringView text);
QString boolText(bool on);
// "left,top,right,bottom" with right and bottom exclusive, as window rectangles are
// recorded; an empty rectangle or one wider or taller than an int can hold is refused.
std::optional<QRect> toRect(QStringView text);
QString rectText(const QRect& rect);

} // namespace StoredValues
