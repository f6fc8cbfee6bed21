#pragma once
// The colour set of a hex view (the Colors property).

#include <QColor>

struct HexColors {
    QColor Background{Qt::white};
    QColor ChangedBackground{0xC0, 0xDC, 0xC0}; // money green
    QColor ChangedText{0x80, 0x00, 0x00};       // maroon
    QColor CursorFrame{0x00, 0x00, 0x80};       // navy
    QColor Offset{0x80, 0x80, 0x80};
    QColor OddColumn{0x00, 0x00, 0xFF};
    QColor EvenColumn{0x00, 0x00, 0x80};
    QColor CurrentOffsetBackground{0xA0, 0xA0, 0xA4}; // medium grey
    QColor OffsetBackGround{0xFF, 0xFB, 0xF0};        // cream
    QColor CurrentOffset{Qt::white};                  // button highlight
    QColor Grid{0xC0, 0xC0, 0xC0};                    // silver
    QColor NonFocusCursorFrame{0x00, 0xFF, 0xFF};     // aqua
    QColor ActiveFieldBackground{Qt::white};          // window colour
};
