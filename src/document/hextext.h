#pragma once
// The entries of the find and replace dialogs: the text-or-hex decision, hex text to bytes,
// and text to the Windows bytes a text search looks for. Pure functions.

#include <QByteArray>
#include <QString>

// True when the text, trimmed of characters up to code 32, is not empty and consists only of
// blanks and the hex digits 0-9, A-F, a-f.
bool IsHexText(const QString& text);

// Hex digit pairs to bytes (first digit high nibble, or low with swapNibbles); anything that
// is no hex digit is skipped and a last digit without a partner is dropped.
QByteArray HexTextToBytes(const QString& text, bool swapNibbles);

// The text as Windows code page 1252 bytes. A character without such a byte is refused with
// the message "The character %1 cannot be searched for: it has no Windows character code"
// (raised as Exception) rather than being searched as some other byte.
QByteArray TextToAnsiBytes(const QString& text);

// A user's entry for a message: very long entries are shortened with an ellipsis.
QString ShownEntry(const QString& text);
