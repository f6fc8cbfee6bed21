#pragma once
// Design-time placement of the fixed dialogs' controls: object name, rectangle and the name
// the accessibility bus reads, in one call per control.

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>
#include <initializer_list>
#include <iterator>

template <typename Control>
Control* placeControl(Control* control, const char* name, const QRect& geometry,
                      const QString& accessibleName) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    if (!accessibleName.isEmpty()) control->setAccessibleName(accessibleName);
    return control;
}

// A button is read by its caption without the mnemonic marks.
template <typename Button> Button* placeButton(Button* button, const char* name, const QRect& geometry) {
    return placeControl(button, name, geometry, button->text().remove(QLatin1Char('&')));
}

// A caption above its control, which takes the focus for the caption's mnemonic.
inline QLabel* placeLabel(QLabel* label, const char* name, const QRect& geometry, QWidget* buddy) {
    label->setBuddy(buddy);
    return placeControl(label, name, geometry, QString());
}

struct DialogButton {
    QPushButton* button;
    const char* name;
};

// The buttons stand one under another from `first` down, 32 pixels apart: the top one is the
// default and accepts, the bottom one rejects, any between are the caller's to connect. Tab
// visits the fields, then the buttons from the top; the first field starts with the focus.
inline void arrangeDialog(QDialog& dialog, std::initializer_list<QWidget*> fields, const QRect& first,
                          std::initializer_list<DialogButton> buttons) {
    constexpr int ButtonStep = 32;
    QRect geometry = first;
    for (const DialogButton& b : buttons) {
        placeButton(b.button, b.name, geometry);
        geometry.translate(0, ButtonStep);
    }
    QPushButton* ok = buttons.begin()->button;
    QPushButton* cancel = std::prev(buttons.end())->button;
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    QWidget* previous = nullptr;
    const auto chain = [&](QWidget* next) {
        if (previous) QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (QWidget* field : fields)
        chain(field);
    for (const DialogButton& b : buttons)
        chain(b.button);
    if (fields.size() > 0) (*fields.begin())->setFocus();
}
