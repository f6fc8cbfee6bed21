#pragma once
// The captions of the undo steps the document records, spelled once for every edit path.

#include <QString>

namespace UndoCaption {
inline const QString Append = QStringLiteral("Append Buffer");
inline const QString Remove = QStringLiteral("Remove Data");
inline const QString Replace = QStringLiteral("Replace");
inline const QString InsertNibble = QStringLiteral("Insert Nibble");
inline const QString DeleteNibble = QStringLiteral("Delete Nibble");
inline const QString Convert = QStringLiteral("Convert");
inline const QString Cut = QStringLiteral("Cut to Clipboard");
inline const QString Paste = QStringLiteral("Paste from Clipboard");
inline const QString Overwrite = QStringLiteral("Overwrite");
inline const QString Insert = QStringLiteral("Insert");
inline const QString Delete = QStringLiteral("Delete");
} // namespace UndoCaption
