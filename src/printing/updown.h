#pragma once
// An up-down control bound to a read-only edit: two arrow buttons that step a position
// between a minimum and a maximum and write it into the edit.

#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QLineEdit* associate, QWidget* parent = nullptr);

    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int position() const { return m_position; }
    int increment() const { return m_increment; }
    void setMinimum(int value) { m_min = value; }
    void setMaximum(int value) { m_max = value; }
    void setIncrement(int value) { m_increment = value; }
    // Sets the position as given (no clamping) and shows it in the edit.
    void setPosition(int value);

    // What a click on an arrow does: steps within the range and reports the click.
    void stepUp();
    void stepDown();

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void clicked();

private:
    void step(int delta);

    QLineEdit* m_associate;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_increment = 1;
};
