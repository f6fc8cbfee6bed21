/*
 * Steps a number with two stacked arrow buttons. A click passes through step, which clamps the new
 * value, and setPosition, which stores it and shows it in the edit; clicked is emitted last, so
 * receivers read the new position.
 */
#include "printing/updown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TUpDown::TUpDown(QLineEdit* associate, QWidget* parent)
    : QWidget(parent)
    , m_associate(associate)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this)) {
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // Holding an arrow down keeps stepping, with one clicked signal per repeat.
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &TUpDown::stepUp);
    connect(m_down, &QToolButton::clicked, this, &TUpDown::stepDown);
}

void TUpDown::setPosition(int value) {
    m_position = value;
    if (m_associate) m_associate->setText(QString::number(value));
}

void TUpDown::stepUp() {
    step(m_increment);
}

void TUpDown::stepDown() {
    step(-m_increment);
}

// With a range of 0 to 100, a step up from 100 stays at 100, and clicked is still emitted.
void TUpDown::step(int delta) {
    // An empty range (maximum below minimum) leaves the position alone.
    if (m_max >= m_min) setPosition(std::clamp(m_position + delta, m_min, m_max));
    emit clicked();
}
