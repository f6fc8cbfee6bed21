/*
 * Puts the program's messages, questions and file choices on screen as modal Qt dialogs and
 * returns the user's answer to the caller. File filters arrive as one string of caption and
 * pattern pairs separated by "|"; filterPatterns splits it, and both the Qt name filters and the
 * default suffixes are built from its result, so one index means the same pair in each list. The
 * three file methods share a path: a dialog on the stack, configureFileDialog, then chosenFile,
 * which runs it and turns the selected filter back into an index. Nothing is remembered between
 * calls.
 */
#include "app/qtuserinterface.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <algorithm>

namespace {

// Asked anew for each dialog, so a box opened from another dialog belongs to that one. It is null
// while no window of the program is active, and the dialog then has no parent.
QWidget* dialogParent() {
    return QApplication::activeWindow();
}

QString applicationTitle() {
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

// Each name filter's patterns, "*.*" as "*".
QList<QStringList> filterPatterns(const QString& filter) {
    // "Table|*.csv; *.txt|All|*.*" splits into four parts and gives two entries: {"*.csv",
    // "*.txt"} and {"*"}.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<QStringList> result;
    // Steps over whole pairs. A last caption without patterns is dropped, and an empty filter,
    // which splits into one empty part, gives no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        }
        // Added even when the pair has no patterns, so that entry i still belongs to the caption
        // at 2 * i.
        result << patterns;
    }
    return result;
}

// The index in `filter` of the name filter the dialog reports: without its details (the
// patterns), as the dialog shows it, or whole; -1 for none.
int filterIndex(const QString& filter, const QString& reported) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    const QStringList whole = QtUserInterface::nameFilters(filter);
    // There is one whole name per complete pair, so 2 * i stays inside parts. With
    // "Table|*.csv|All|*.*", both "All" and "All (*)" give 1. Of two equal captions the first
    // wins.
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (reported == parts.at(2 * i).trimmed() || reported == whole.at(i)) return int(i);
    // Both callers allow for this: chosenFile raises it to 0, and the suffix lookup gets an empty
    // string for it.
    return -1;
}

// Open: an existing file; OpenAny: any name, also of a file that is not there (yet).
enum class FileDialogKind { Open, OpenAny, Save };

void configureFileDialog(QFileDialog& dialog, FileDialogKind kind, const QString& title,
                         const QString& filter, const QString& initialName) {
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == FileDialogKind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!initialName.isEmpty()) dialog.selectFile(initialName);
    // The read-only check box needs Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The list then shows bare captions, and filterIndex has to recognise a filter by its caption
    // alone.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = QtUserInterface::nameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // Suffixes matter when saving. Leaving on an empty list also keeps filters.at(initial) below
    // in range.
    if (kind != FileDialogKind::Save || filters.isEmpty()) return;
    // A name typed without a suffix gets the chosen filter's, before the overwrite question.
    const QStringList suffixes = QtUserInterface::filterSuffixes(filter);
    // The starting filter follows the proposed name: with suffixes "bin" and "csv", "log.CSV"
    // selects index 1. A name without a suffix, or with one not listed, keeps the first filter.
    const QString initialSuffix = QFileInfo(initialName).suffix();
    qsizetype initial = 0;
    for (qsizetype i = 0; !initialSuffix.isEmpty() && i < suffixes.size(); ++i)
        if (suffixes.at(i).compare(initialSuffix, Qt::CaseInsensitive) == 0) {
            initial = i;
            break;
        }
    dialog.selectNameFilter(filters.at(initial));
    dialog.setDefaultSuffix(suffixes.value(initial));
    // The filter and suffixes are copied because this function returns before the dialog runs. The
    // dialog may be captured by reference, since it is also the sender and the connection ends
    // with it.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, filter, suffixes](const QString& chosen) {
                         dialog.setDefaultSuffix(suffixes.value(filterIndex(filter, chosen)));
                     });
}

// Runs the dialog: the file chosen, or nothing accepted when it was cancelled.
UserInterface::FileChoice chosenFile(QFileDialog& dialog, const QString& filter) {
    UserInterface::FileChoice choice;
    // An accepted dialog without a file counts as cancelled, which also guarantees that constFirst
    // has an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
    choice.accepted = true;
    choice.fileName = dialog.selectedFiles().constFirst();
    // An unrecognised filter, or none, is reported as the first one, so the caller gets no
    // negative index.
    choice.filterIndex = std::max(0, filterIndex(filter, dialog.selectedNameFilter()));
    return choice;
}

} // namespace

// Qt wants the patterns in parentheses, separated by spaces: "Table|*.csv;*.txt" becomes "Table
// (*.csv *.txt)". A caption's own parentheses stay, so "All Files (*.*)|*.*" becomes "All Files
// (*.*) (*)".
QStringList QtUserInterface::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    const QList<QStringList> patterns = filterPatterns(filter);
    QStringList result;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        result << parts.at(2 * i) + QStringLiteral(" (") + patterns.at(i).join(QLatin1Char(' ')) +
                      QLatin1Char(')');
    return result;
}

QStringList QtUserInterface::filterSuffixes(const QString& filter) {
    QStringList result;
    // Each pair adds an entry, empty if need be, to keep the indices in step with nameFilters.
    // "*.tar.gz" gives "tar.gz"; "*.c?" gives nothing because of its wildcard, and "*.*" nothing
    // because it has already become "*".
    for (const QStringList& patterns : filterPatterns(filter)) {
        const QString only = patterns.size() == 1 ? patterns.front() : QString();
        const QString suffix = only.startsWith(QLatin1String("*.")) ? only.mid(2) : QString();
        const bool plain = !suffix.isEmpty() && !suffix.contains(QLatin1Char('*')) &&
                           !suffix.contains(QLatin1Char('?')) && !suffix.contains(QLatin1Char('['));
        result << (plain ? suffix : QString());
    }
    return result;
}

void QtUserInterface::showError(const QString& message) {
    QMessageBox::critical(dialogParent(), applicationTitle(), message);
}

void QtUserInterface::showMessage(const QString& message) {
    // Built by hand because the static message functions each bring an icon.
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
    // Escape and closing the window come back as Cancel, while Enter on the untouched box means
    // Yes.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool QtUserInterface::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
    // The value is both the proposed text and the result: cancelling leaves it as it was, and an
    // empty text that was confirmed is still an answer.
    if (ok) value = text;
    return ok;
}

UserInterface::FileChoice QtUserInterface::openFile(const QString& title, const QString& filter,
                                                    const FileChoice& initial) {
    QFileDialog dialog(dialogParent());
    configureFileDialog(dialog, FileDialogKind::Open, title, filter, initial.fileName);
    auto* readOnly = new QCheckBox(QStringLiteral("Open as read-only"), &dialog);
    readOnly->setChecked(initial.readOnly);
    // Qt's own dialog lays itself out in a grid. The box goes into a new row below the last, and
    // the column span of -1 stretches it to the right edge.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(readOnly, grid->rowCount(), 0, 1, -1);
    FileChoice choice = chosenFile(dialog, filter);
    // Read while the dialog, which owns the check box, still exists. A cancelled dialog reports
    // false even if the box was ticked.
    choice.readOnly = choice.accepted && readOnly->isChecked();
    return choice;
}

UserInterface::FileChoice QtUserInterface::openAnyFile(const QString& title, const QString& filter) {
    QFileDialog dialog(dialogParent());
    configureFileDialog(dialog, FileDialogKind::OpenAny, title, filter, QString());
    return chosenFile(dialog, filter);
}

// Qt asks about overwriting before the dialog closes, so an accepted name of an existing file has
// already been confirmed.
UserInterface::FileChoice QtUserInterface::saveFile(const QString& title, const QString& filter,
                                                    const QString& initialName) {
    QFileDialog dialog(dialogParent());
    configureFileDialog(dialog, FileDialogKind::Save, title, filter, initialName);
    return chosenFile(dialog, filter);
}
