#pragma once
// File names as the system gives them. A name is bytes; most are UTF-8, but one that is not
// must still open, and a save must go back to the very same bytes. Valid UTF-8 decodes as
// usual; each byte that does not take part in a valid sequence becomes the lone surrogate
// U+DC00 + byte, which no valid name can contain, and encodes back to that byte.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace files {

QString decodeName(QByteArrayView name);
QByteArray encodeName(const QString& name);
// Whether `name` (through symlinks) is there; for names QFileInfo would not find.
bool exists(const QString& name);

// The arguments after the program name, each decoded as a file name.
QStringList commandLine(int argc, const char* const* argv);

} // namespace files
