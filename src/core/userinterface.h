#pragma once
// The few blocking questions the program asks the user. The shell answers them with Qt
// dialogs; tests install a script that answers and records the texts.

#include <QString>
#include <QStringList>

class QWidget;

class UserInterface {
public:
    enum class Answer { Yes, No, Cancel };
    struct FileChoice {
        bool accepted = false;
        QString fileName;
        bool readOnly = false; // the open dialog's read-only check box
        int filterIndex = 0;   // which of the filter's name filters was chosen, from 0
    };

    virtual ~UserInterface() = default;

    // The application's error display for raised errors.
    virtual void showError(const QString& message) = 0;
    // A plain message box ("No match found.", "%d replacements.").
    virtual void showMessage(const QString& message) = 0;
    // An error message box with an OK button.
    virtual void showErrorBox(const QString& message) = 0;
    // Yes / No / Cancel confirmation.
    virtual Answer askYesNoCancel(const QString& message) = 0;
    // The one-line text query; returns false on Cancel.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual FileChoice openFile(const QString& title, const QString& filter, const FileChoice& initial) = 0;
    // An open dialog with the platform's defaults: the name need not exist, and there is no
    // read-only box.
    virtual FileChoice openAnyFile(const QString& title, const QString& filter) = 0;
    // A save dialog: the chosen name filter (the one the initial name's suffix matches, at
    // first) gives a name typed without a suffix the filter's own.
    virtual FileChoice saveFile(const QString& title, const QString& filter, const QString& initialName) = 0;

    // The instance in use; the shell installs the Qt one at start-up.
    static UserInterface& instance();
    static void install(UserInterface* ui); // not owned
};
