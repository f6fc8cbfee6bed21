#pragma once
// The convert dialog: from which translation kind to which the bytes are converted.

#include "hexview/translation.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TdlgConvert : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 310;
    static constexpr int ClientHeight = 116;

    explicit TdlgConvert(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* cbFrom;
    QLabel* Label2;
    QComboBox* cbTo;
    QPushButton* Button1; // "OK"
    QPushButton* Button2; // "Cancel"

    void cbFromChange();
};

// Fills the list with the six long names of the kinds, in kind order, and selects `kind`.
void FillTranslationCombo(QComboBox& combo, THexTranslationKind kind);
// The kind carried by the list's chosen entry.
THexTranslationKind ChosenTranslation(const QComboBox& combo);

// Shows the dialog with both lists on their kinds; on OK stores the chosen kinds.
bool ExecuteConvertDialog(THexTranslationKind& from, THexTranslationKind& to, QWidget* parent = nullptr);
