#include "document/ufind.h"

#include "core/userinterface.h"
#include "dialogs/dialogcontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <limits>

TdlgFind::TdlgFind(QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Enter text or hex data to search for:"), this))
    , edFind(new QLineEdit(this))
    , cbText(new QCheckBox(QStringLiteral("Find text"), this))
    , cbNoCase(new QCheckBox(QStringLiteral("Ignore case"), this))
    , Button1(new QPushButton(QStringLiteral("Find"), this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("Find"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    placeLabel(Label1, "Label1", {8, 4, 294, 16}, edFind); // spans the width above the buttons
    placeControl(edFind, "edFind", {8, 22, 216, 22}, QStringLiteral("Text or hex data to search for"));
    connect(edFind, &QLineEdit::textChanged, this, &TdlgFind::edFindChange);
    // The edit's own limit would cut a pasted entry without a word.
    edFind->setMaxLength(std::numeric_limits<int>::max());
    placeButton(cbText, "cbText", {8, 52, 200, 18});
    cbText->setTristate(true);
    cbText->setCheckState(Qt::PartiallyChecked);
    placeButton(cbNoCase, "cbNoCase", {8, 74, 200, 18});

    arrangeDialog(*this, {edFind, cbText, cbNoCase}, {232, 22, 70, 25},
                  {{Button1, "Button1"}, {Button2, "Button2"}});
    Button1->setEnabled(false);
}

// Also runs when the remembered entry is put in, which enables Find without any typing.
void TdlgFind::edFindChange() {
    Button1->setEnabled(!edFind->text().isEmpty());
}

// A refusal returns without closing, so the user can shorten the entry in place.
void TdlgFind::accept() {
    const QString refusal = EntryLengthRefusal(edFind->text().size(), EntryRole::Search);
    if (!refusal.isEmpty()) {
        UserInterface::instance().showErrorBox(refusal);
        return;
    }
    QDialog::accept();
}

bool EntryIsText(const QCheckBox& box, const QString& entry) {
    // With the box grayed, "beef" is taken as hex and "beet" as text. Ticking the box makes "beef"
    // text too.
    if (box.checkState() == Qt::PartiallyChecked) return !IsHexText(entry);
    return box.checkState() == Qt::Checked;
}

// As text "beef" gives four bytes; as hex it gives BE EF, or EB FE with swapped nibbles. Text can
// throw for a character without a byte, hex can't.
QByteArray EntryData(const QString& entry, bool isText, bool swapNibbles) {
    return isText ? TextToAnsiBytes(entry) : HexTextToBytes(entry, swapNibbles);
}

bool ExecuteFindDialog(TFindRec& rec, QWidget* parent) {
    // The owner may go away inside the modal loop and take the dialog with it.
    QPointer<TdlgFind> dialog = new TdlgFind(parent);
    // The guard deletes the dialog on every return and also when a conversion below throws. A
    // dialog already gone leaves a null pointer, which is harmless to delete.
    struct Release {
        QPointer<TdlgFind>& dialog;
        ~Release() { delete dialog.data(); }
    } release{dialog};

    dialog->edFind->setText(rec.FindText);
    // Once a search was made the box shows the decision taken instead of the grayed state.
    if (!rec.FindText.isEmpty()) dialog->cbText->setCheckState(rec.IsText ? Qt::Checked : Qt::Unchecked);
    dialog->cbNoCase->setChecked(rec.IgnoreCase);
    dialog->edFind->selectAll();
    // A dialog destroyed during exec counts as cancelled, and the record keeps its old settings.
    if (dialog->exec() != QDialog::Accepted || !dialog) return false;

    rec.FindText = dialog->edFind->text();
    rec.IsText = EntryIsText(*dialog->cbText, rec.FindText);
    rec.IgnoreCase = dialog->cbNoCase->isChecked();
    // Cleared before the conversion, which may throw: the bytes of the previous search must not
    // remain beside the new FindText and be used by Find Next.
    rec.FindData.clear();
    // Hex data is read by the command with the view's nibble order.
    if (rec.IsText) rec.FindData = TextToAnsiBytes(rec.FindText);
    return true;
}
