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

// What a text entry is for; a refusal names it.
enum class EntryRole { Search, Replacement };

// The text as Windows code page 1252 bytes. A character without such a byte is refused with
// the message "The character %1 cannot be searched for: it has no Windows character code",
// or "... cannot be used in the replacement: ..." (raised as Exception), rather than being
// taken as some other byte.
QByteArray TextToAnsiBytes(const QString& text, EntryRole role = EntryRole::Search);

// The longest entry, in characters, that Find and Replace take, as the parsers behind them
// do; a longer one is refused with a message rather than searched cut short.
inline constexpr qsizetype LongestSearchEntry = qsizetype(1) << 20;
// The refusal of an entry of `length` characters, or an empty text when it is taken.
QString EntryLengthRefusal(qsizetype length, EntryRole role);

// A user's entry for a message: very long entries are shortened with an ellipsis.
QString ShownEntry(const QString& text);
