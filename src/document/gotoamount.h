#pragma once
// The Goto entry: an optional mode character ("+", "-", "!") and an amount written in base
// 10, 16, 8 or 2. Pure functions; errors are raised as Exception with the user's message.

#include <QString>
#include <QtGlobal>

// The amount syntax: "0x", "$" or a trailing "h" for hex, a leading "o" or trailing "o" for
// octal, a leading or trailing "%" for binary, otherwise a decimal integer with optional
// leading blanks and sign. Values are 64-bit; one that does not fit is refused rather than
// wrapped to another position.
qint64 NumberTextToInteger(const QString& text);

// Where a Goto entry moves the caret, as the view's move-caret offset and origin (0 from the
// first byte, 1 from the caret, 2 from the last byte).
struct GotoMove {
    qint64 offset = 0;
    int origin = 0;
};
GotoMove ParseGotoText(const QString& text); // text not empty
