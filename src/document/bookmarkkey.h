#pragma once
// The key a document's bookmarks are kept under in the bookmark INI file. A name the INI
// layout cannot hold as it is (a line break, a leading "[" or ";", blanks at either end, "=",
// a character the INI's code page lacks) is escaped into a plain ASCII key, so it can never
// read back as another section, a comment or another file's entry.

#include <QString>
#include <QtGlobal>

QString bookmarkKey(const QString& documentName);

// How a document's key matches: exactly where its file system tells "A.bin" from "a.bin",
// without regard to case where both spellings reach the same file. The keys themselves stay
// as they were, so bookmark files written before keep reading.
Qt::CaseSensitivity bookmarkKeyCase(const QString& documentName);
