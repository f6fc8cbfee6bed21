#pragma once
// The main window's reusable open and save dialogs: each remembers the name last chosen in
// it, the open dialog also its read-only box. The dialogs themselves go through the UI seam.

#include <QString>

class TOpenDialog {
public:
    QString Filter = QStringLiteral("All Files (*.*)|*.*");
    QString FileName;
    bool ReadOnly = false; // the "open read-only" box as left at the last completed Open

    // True when the user chose a file; FileName and ReadOnly then hold the choice.
    bool Execute();
};

// Asks before overwriting an existing file (the Qt dialog's own question).
class TSaveDialog {
public:
    QString Filter = QStringLiteral("All Files (*.*)|*.*");
    QString FileName;

    bool Execute();
};
