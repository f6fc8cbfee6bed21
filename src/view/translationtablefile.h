#pragma once
// Translation table files: the pair of custom translation tables as INI text, section
// "From_Ansi" (CustomFromAnsi) and section "To_Ansi" (CustomToAnsi), one key per entry.

#include "hexview/translation.h"

#include <QString>

namespace translationtablefile {

// The key of entry i: "0x" and two upper-case hex digits ("0x00" .. "0xFF").
QString keyName(int index);

// A table file is read piece by piece, so a large one costs little memory; beyond this it
// cannot be one.
constexpr qint64 SizeLimit = qint64(256) << 20;

// Every entry is assigned: the low 8 bits of its value, or its index where the key is
// missing or its value is not a number. A file that does not exist gives the identity; one
// that exists but cannot be read (also a FIFO, a device, a folder, a file over SizeLimit)
// throws "%s kann nicht gelesen werden" and yields nothing.
CustomTranslationTables read(const QString& fileName);

// Replaces the file with one holding exactly the two sections. Throws "In %s kann nicht
// geschrieben werden" when it cannot be written, leaving the previous file as it was.
void write(const QString& fileName, const CustomTranslationTables& tables);

} // namespace translationtablefile
