/*
 * Builds a fixed-size number dialog around a spin box and runs it modally for ShowInputNumber,
 * which gives it the caller's range, value and caption. The caller's value is written back after
 * OK; on Cancel, or if the dialog is destroyed while it runs, it stays as it was.
 */
#include "view/uinputnumber.h"

#include "dialogs/dialogcontrols.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

TdlgInputNumber::TdlgInputNumber(QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Select new value:"), this))
    , Edit1(new QSpinBox(this))
    , Button1(new QPushButton(QStringLiteral("OK"), this))
    , Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("dlgInputNumber"));
    setWindowTitle(QStringLiteral("Select new value"));
    setFixedSize(ClientWidth, ClientHeight);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 8, 120, 16);

    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(8, 30, 121, 24);
    Edit1->setWrapping(false);
    Edit1->setSingleStep(1);
    Edit1->setRange(0, 100);
    Edit1->setValue(0);
    Label1->setBuddy(Edit1);

    arrangeDialog(*this, {Edit1}, {145, 8, 75, 25}, {{Button1, "Button1"}, {Button2, "Button2"}});
}

bool ShowInputNumber(const QString& caption, int& value, qint16 min, qint16 max, QWidget* parent) {
    // The owner may go away inside the modal loop and take the dialog with it.
    QPointer<TdlgInputNumber> dialog = new TdlgInputNumber(parent);
    struct Release {
        QPointer<TdlgInputNumber>& dialog;
        ~Release() { delete dialog.data(); }
    } release{dialog};

    // The range goes first because setValue cuts to the range in force: with the constructor's
    // 0..100, a value of 255 would start at 100.
    dialog->Edit1->setRange(min, max);
    dialog->Edit1->setValue(value);
    dialog->Edit1->selectAll();
    dialog->setWindowTitle(caption);
    // Shown with an owner, the dialog is centred on it (frame included) by QDialog itself.
    if (dialog->exec() != QDialog::Accepted || !dialog) return false;
    // Text still being typed is taken in first; the range keeps the result inside 16 bits.
    dialog->Edit1->interpretText();
    value = qint16(dialog->Edit1->value());
    return true;
}
