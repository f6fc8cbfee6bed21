#pragma once
// Design-time placement of the search dialogs' controls: object name, rectangle and the name
// the accessibility bus reads, in one call per control.

#include <QAbstractButton>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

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
