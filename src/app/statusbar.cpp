#include "app/statusbar.h"

#include <QHBoxLayout>
#include <QPainter>

TStatusPanel::TStatusPanel(TStatusBar& bar, int index, QWidget* parent)
    : QLabel(parent)
    , m_bar(bar)
    , m_index(index) {
    setObjectName(QStringLiteral("StatusPanel%1").arg(index));
    setBevel(true);
    setMargin(0);
    setIndent(2);
    setTextFormat(Qt::PlainText);
}

void TStatusPanel::setOwnerDraw(bool on) {
    m_ownerDraw = on;
    update();
}

void TStatusPanel::setBevel(bool on) {
    if (on)
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::NoFrame);
    setLineWidth(1);
}

void TStatusPanel::setPanelText(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    setAccessibleName(text);
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
    if (!m_ownerDraw) {
        QLabel::paintEvent(event);
        return;
    }
    if (!m_bar.OnDrawPanel) return;
    QPainter painter(this);
    m_bar.OnDrawPanel(m_bar, m_index, rect(), painter);
}

TStatusBar::TStatusBar(const QList<PanelDesign>& panels, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(2);
    for (int i = 0; i < panels.size(); ++i) {
        const PanelDesign& design = panels.at(i);
        auto* panel = new TStatusPanel(*this, i, this);
        panel->setFixedWidth(design.width);
        panel->setAlignment(design.alignment | Qt::AlignVCenter);
        panel->setBevel(design.bevel);
        panel->setOwnerDraw(design.ownerDraw);
        panel->setPanelText(design.text);
        row->addWidget(panel);
        m_panels.append(panel);
    }
    row->addStretch(1);
}
