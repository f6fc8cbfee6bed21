/*
 * Asks for a search entry and a replacement entry and stores them in the record. The dialog opens
 * with the previous settings, and the record is written only after it was accepted. Text entries
 * are turned into bytes here, while hex entries leave their data empty for the replace command to
 * fill. Both accepting buttons pass through the same length check, and a flag in the dialog tells
 * which of them was used.
 */
#include "document/ureplace.h"

#include "core/userinterface.h"
#include "dialogs/dialogcontrols.h"
#include "document/ufind.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <limits>

namespace {

// The box starts grayed, meaning that the entry itself decides between text and hex.
QCheckBox* textBox(const QString& caption, QWidget* parent, const char* name, int y) {
    auto* box = placeButton(new QCheckBox(caption, parent), name, {8, y, 200, 18});
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return box;
}

} // namespace

TdlgReplace::TdlgReplace(QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Enter text or hex data to search for:"), this))
    , edFind(new QLineEdit(this))
    , cbFindText(textBox(QStringLiteral("Find text"), this, "cbFindText", 52))
    , cbNoCase(new QCheckBox(QStringLiteral("Ignore case"), this))
    , Label2(new QLabel(QStringLiteral("Enter replacement text or hex data:"), this))
    , edReplace(new QLineEdit(this))
    , cbReplaceText(textBox(QStringLiteral("Is text"), this, "cbReplaceText", 142))
    , Button1(new QPushButton(QStringLiteral("&Replace"), this))
    , Button3(new QPushButton(QStringLiteral("Replace &All"), this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("dlgReplace"));
    setWindowTitle(QStringLiteral("Replace"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    placeLabel(Label1, "Label1", {8, 4, 294, 16}, edFind); // spans the width above the buttons
    placeControl(edFind, "edFind", {8, 22, 216, 22}, QStringLiteral("Text or hex data to search for"));
    connect(edFind, &QLineEdit::textChanged, this, &TdlgReplace::edFindChange);
    placeButton(cbNoCase, "cbNoCase", {8, 72, 200, 18});
    placeLabel(Label2, "Label2", {8, 96, 222, 16}, edReplace);
    placeControl(edReplace, "edReplace", {8, 114, 216, 22}, QStringLiteral("Replacement text or hex data"));
    // Shares the handler of the search entry, which looks at edFind alone, so typing a replacement
    // never enables the buttons.
    connect(edReplace, &QLineEdit::textChanged, this, &TdlgReplace::edFindChange);
    // The edits' own limit would cut a pasted entry without a word.
    edFind->setMaxLength(std::numeric_limits<int>::max());
    edReplace->setMaxLength(std::numeric_limits<int>::max());

    arrangeDialog(*this, {edFind, cbFindText, cbNoCase, edReplace, cbReplaceText}, {232, 22, 70, 25},
                  {{Button1, "Button1"}, {Button3, "Button3"}, {Button2, "Button2"}});
    // An empty search entry is the starting state. Setting a remembered text later raises
    // textChanged and enables both buttons.
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    connect(Button3, &QPushButton::clicked, this, &TdlgReplace::Button3Click);
}

void TdlgReplace::edFindChange() {
    // The replacement may be empty: it deletes the matches.
    const bool enabled = !edFind->text().isEmpty();
    Button1->setEnabled(enabled);
    Button3->setEnabled(enabled);
}

void TdlgReplace::Button3Click() {
    // Must be set before accept(), which clears it again when an entry is refused.
    m_replaceAll = true;
    accept();
}

void TdlgReplace::accept() {
    // The search entry is checked first, so one message appears even when both entries are too
    // long.
    QString refusal = EntryLengthRefusal(edFind->text().size(), EntryRole::Search);
    if (refusal.isEmpty()) refusal = EntryLengthRefusal(edReplace->text().size(), EntryRole::Replacement);
    if (!refusal.isEmpty()) {
        // The dialog stays open after a refusal. Without this, pressing "Replace" after a refused
        // "Replace All" would still replace all matches.
        m_replaceAll = false;
        UserInterface::instance().showErrorBox(refusal);
        return;
    }
    QDialog::accept();
}

bool ExecuteReplaceDialog(TReplaceRec& rec, QWidget* parent) {
    // The owner may go away inside the modal loop and take the dialog with it.
    QPointer<TdlgReplace> dialog = new TdlgReplace(parent);
    // Declared after the pointer it refers to, so it is destroyed first; deleting a null pointer
    // does nothing.
    struct Release {
        QPointer<TdlgReplace>& dialog;
        ~Release() { delete dialog.data(); }
    } release{dialog};

    dialog->edFind->setText(rec.FindText);
    dialog->edReplace->setText(rec.ReplaceText);
    // A remembered entry brings back the decision taken for it; an empty one leaves its box
    // grayed. The two entries are treated separately.
    if (!rec.FindText.isEmpty())
        dialog->cbFindText->setCheckState(rec.FindIsText ? Qt::Checked : Qt::Unchecked);
    if (!rec.ReplaceText.isEmpty())
        dialog->cbReplaceText->setCheckState(rec.ReplaceIsText ? Qt::Checked : Qt::Unchecked);
    dialog->cbNoCase->setChecked(rec.IgnoreCase);
    dialog->edFind->selectAll();
    if (dialog->exec() != QDialog::Accepted || !dialog) return false;

    rec.FindText = dialog->edFind->text();
    rec.ReplaceText = dialog->edReplace->text();
    // With a grayed box "41 42" is taken as hex and "hello" as text. A word made of hex digits,
    // such as "face", counts as hex unless the box is ticked.
    rec.FindIsText = EntryIsText(*dialog->cbFindText, rec.FindText);
    rec.ReplaceIsText = EntryIsText(*dialog->cbReplaceText, rec.ReplaceText);
    rec.IgnoreCase = dialog->cbNoCase->isChecked();
    rec.ReplaceAll = dialog->replaceAll();
    // Hex data is read by the command with the view's nibble order.
    rec.FindData.clear();
    // Both byte arrays are emptied before the conversions, which may throw, so bytes of an earlier
    // replacement cannot remain beside the new entries.
    rec.ReplaceData.clear();
    if (rec.FindIsText) rec.FindData = TextToAnsiBytes(rec.FindText);
    // The role makes a refusal speak of the replacement instead of the search text.
    if (rec.ReplaceIsText) rec.ReplaceData = TextToAnsiBytes(rec.ReplaceText, EntryRole::Replacement);
    return true;
}
