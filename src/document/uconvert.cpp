/*
 * Lets the user pick a source and a target translation kind and hands both back to the caller. The
 * lists carry the kind as item data, so choices are read from the data and not from the row.
 * Changes in either list go to one handler, which keeps OK disabled while both show the same
 * entry.
 */
#include "document/uconvert.h"

#include "dialogs/dialogcontrols.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

TdlgConvert::TdlgConvert(QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("From:"), this))
    , cbFrom(new QComboBox(this))
    , Label2(new QLabel(QStringLiteral("To:"), this))
    , cbTo(new QComboBox(this))
    , Button1(new QPushButton(QStringLiteral("OK"), this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("dlgConvert"));
    setWindowTitle(QStringLiteral("Convert"));
    setAccessibleName(windowTitle());
    setFixedSize(ClientWidth, ClientHeight);

    placeLabel(Label1, "Label1", {8, 6, 200, 16}, cbFrom);
    placeControl(cbFrom, "cbFrom", {8, 24, 216, 24}, QStringLiteral("From"));
    connect(cbFrom, &QComboBox::currentIndexChanged, this, &TdlgConvert::cbFromChange);
    placeLabel(Label2, "Label2", {8, 58, 200, 16}, cbTo);
    placeControl(cbTo, "cbTo", {8, 76, 216, 24}, QStringLiteral("To"));
    connect(cbTo, &QComboBox::currentIndexChanged, this, &TdlgConvert::cbFromChange);

    arrangeDialog(*this, {cbFrom, cbTo}, {232, 22, 70, 25}, {{Button1, "Button1"}, {Button2, "Button2"}});
    // Both lists are still empty here; filling them later raises the change signal, which sets the
    // button anew.
    Button1->setEnabled(false);
}

void TdlgConvert::cbFromChange() {
    Button1->setEnabled(cbFrom->currentIndex() != cbTo->currentIndex());
}

void FillTranslationCombo(QComboBox& combo, THexTranslationKind kind) {
    combo.clear();
    for (int k = 0; k < TranslationKindCount; ++k)
        combo.addItem(TranslationNames[size_t(k)], k);
    // A kind that is not in the list gives index -1 and leaves nothing selected.
    combo.setCurrentIndex(combo.findData(int(kind)));
}

THexTranslationKind ChosenTranslation(const QComboBox& combo) {
    // With nothing selected the data is invalid and converts to 0, the first kind.
    return THexTranslationKind(combo.currentData().toInt());
}

bool ExecuteConvertDialog(THexTranslationKind& from, THexTranslationKind& to, QWidget* parent) {
    // The owner may go away inside the modal loop and take the dialog with it.
    QPointer<TdlgConvert> dialog = new TdlgConvert(parent);
    struct Release {
        QPointer<TdlgConvert>& dialog;
        ~Release() { delete dialog.data(); }
    } release{dialog};

    FillTranslationCombo(*dialog->cbFrom, from);
    FillTranslationCombo(*dialog->cbTo, to);
    // The pointer is tested after the loop because it turns null when the dialog was destroyed
    // meanwhile. On this path the caller's kinds stay as they were.
    if (dialog->exec() != QDialog::Accepted || !dialog) return false;
    from = ChosenTranslation(*dialog->cbFrom);
    to = ChosenTranslation(*dialog->cbTo);
    return true;
}
