#pragma once
// The program's UserInterface: Qt message boxes, the one-line text query and file dialogs.

#include "core/userinterface.h"

class QtUserInterface final : public UserInterface {
public:
    void showError(const QString& message) override;
    void showMessage(const QString& message) override;
    void showErrorBox(const QString& message) override;
    Answer askYesNoCancel(const QString& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    FileChoice openFile(const QString& title, const QString& filter, const FileChoice& initial) override;
    FileChoice openAnyFile(const QString& title, const QString& filter) override;
    FileChoice saveFile(const QString& title, const QString& filter, const QString& initialName) override;

    // "All Files (*.*)|*.*" -> Qt name filters; "*.*" matches every file name, as it does
    // where the filter syntax comes from.
    static QStringList nameFilters(const QString& filter);
    // The suffix each name filter gives a name typed without one: "csv" for "*.csv", none
    // for a filter of several patterns or of any other shape.
    static QStringList filterSuffixes(const QString& filter);
};
