/*
 * Puts the program's messages and questions to the user in modal Qt dialogs, each of which runs to
 * its end before the call returns. The three file choosers share one path: configureFileDialog
 * sets the dialog up, with the filter text converted by nameFilters, and chosenFile runs it and
 * turns the outcome into a FileChoice. The methods keep nothing between calls. Each dialog takes
 * the window active at that moment as its parent, so a question asked from within another dialog
 * appears above that one.
 */
#include "app/qtuserinterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* dialogParent() {
    return QApplication::activeWindow();
}

QString applicationTitle() {
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

// Open: an existing file; OpenAny: any name, also of a file that is not there (yet).
enum class FileDialogKind { Open, OpenAny, Save };

void configureFileDialog(QFileDialog& dialog, FileDialogKind kind, const QString& title,
                         const QString& filter, const QString& initialName) {
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user type a name that does not exist yet, which both OpenAny and Save need;
    // ExistingFile refuses it.
    dialog.setFileMode(kind == FileDialogKind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    // The read-only check box needs Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The list shows only the description of a filter, without the patterns that nameFilters puts
    // in parentheses.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = QtUserInterface::nameFilters(filter);
    // With no usable filter the dialog keeps its default, which shows all files.
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
}

// Runs the dialog: the file chosen, or nothing accepted when it was cancelled.
UserInterface::FileChoice chosenFile(QFileDialog& dialog) {
    UserInterface::FileChoice choice;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
    choice.accepted = true;
    choice.fileName = dialog.selectedFiles().constFirst();
    return choice;
}

} // namespace

// Turns pairs of description and patterns, split by vertical bars, into Qt's form. "Text|*.txt;
// *.log|All|*.*" becomes "Text (*.txt *.log)" and "All (*)". A last part without a partner is
// dropped, so an empty filter gives an empty list.
QStringList QtUserInterface::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // In Qt the pattern *.* matches only names that contain a dot, while * matches every
            // name. The trim comes first so that a blank after the semicolon does not defeat the
            // comparison.
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        result << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

void QtUserInterface::showError(const QString& message) {
    QMessageBox::critical(dialogParent(), applicationTitle(), message);
}

void QtUserInterface::showMessage(const QString& message) {
    // Built by hand because the static QMessageBox functions each bring an icon.
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), message, QMessageBox::Ok, dialogParent());
    box.exec();
}

void QtUserInterface::showErrorBox(const QString& message) {
    QMessageBox::critical(dialogParent(), QStringLiteral("Error"), message, QMessageBox::Ok);
}

UserInterface::Answer QtUserInterface::askYesNoCancel(const QString& message) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), message,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the window both count as Cancel, while Enter takes Yes, the default
    // button.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Any result other than Yes or No counts as Cancel.
    default:
        return Answer::Cancel;
    }
}

// The value is both the text first offered and the result. On cancel it stays unchanged and false
// is returned; an empty text confirmed with OK is a valid answer and returns true.
bool QtUserInterface::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok) value = text;
    return ok;
}

UserInterface::FileChoice QtUserInterface::openFile(const QString& title, const QString& filter,
                                                    const FileChoice& initial) {
    QFileDialog dialog(dialogParent());
    configureFileDialog(dialog, FileDialogKind::Open, title, filter, initial.fileName);
    // The dialog owns the box and lives until the method returns, so the box can still be read
    // after the dialog has closed.
    auto* readOnly = new QCheckBox(QStringLiteral("Open as read-only"), &dialog);
    readOnly->setChecked(initial.readOnly);
    // Qt's own dialog uses a grid layout; the box goes into a new row below the existing ones and
    // spans all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    FileChoice choice = chosenFile(dialog);
    // A cancelled dialog reports false even if the box was ticked.
    choice.readOnly = choice.accepted && readOnly->isChecked();
    return choice;
}

UserInterface::FileChoice QtUserInterface::openAnyFile(const QString& title, const QString& filter) {
    QFileDialog dialog(dialogParent());
    configureFileDialog(dialog, FileDialogKind::OpenAny, title, filter, QString());
    return chosenFile(dialog);
}

UserInterface::FileChoice QtUserInterface::saveFile(const QString& title, const QString& filter,
                                                    const QString& initialName) {
    QFileDialog dialog(dialogParent());
    // In save mode QFileDialog itself asks before an existing file is chosen, as its overwrite
    // confirmation is on by default.
    configureFileDialog(dialog, FileDialogKind::Save, title, filter, initialName);
    return chosenFile(dialog);
}
