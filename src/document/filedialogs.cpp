/*
 * Runs the open and save choosers through the UserInterface instance, offering the name from the
 * last accepted choice and storing a new one only when a file was really chosen.
 */
#include "document/filedialogs.h"

#include "core/userinterface.h"

bool TOpenDialog::Execute() {
    UserInterface::FileChoice initial;
    initial.fileName = FileName;
    initial.readOnly = ReadOnly;
    const UserInterface::FileChoice choice =
        UserInterface::instance().openFile(QStringLiteral("Open"), Filter, initial);
    // A cancelled or empty choice leaves FileName and ReadOnly as they were.
    if (!choice.accepted || choice.fileName.isEmpty()) return false;
    FileName = choice.fileName;
    ReadOnly = choice.readOnly;
    return true;
}

bool TSaveDialog::Execute() {
    const UserInterface::FileChoice choice =
        UserInterface::instance().saveFile(QStringLiteral("Save As"), Filter, FileName);
    if (!choice.accepted || choice.fileName.isEmpty()) return false;
    FileName = choice.fileName;
    return true;
}
