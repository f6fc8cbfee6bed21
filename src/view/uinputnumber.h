#pragma once
// TdlgInputNumber: the small modal number dialog, and ShowInputNumber that runs it.

#include <QDialog>

class QLabel;
class QLineEdit;
class QSpinBox;
class QPushButton;

class TdlgInputNumber : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 228;
    static constexpr int ClientHeight = 86;

    explicit TdlgInputNumber(QWidget* parent = nullptr);

    QLabel* Label1;
    QSpinBox* Edit1;      // edit box with its up-down control (UpDown1)
    QPushButton* Button1; // "OK"
    QPushButton* Button2; // "Cancel"
};

// Shows the dialog with the caption, range min..max (16-bit) and value; on OK stores the
// position into value and returns true. A value outside the range starts at the nearer end.
bool ShowInputNumber(const QString& caption, int& value, qint16 min, qint16 max, QWidget* parent = nullptr);
