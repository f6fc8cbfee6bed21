#include "app/statusbar.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

TStatusPanel::TStatusPanel(TStatusBar& bar, int index, QWidget* parent)
    : QLabel(parent)
    , m_bar(bar)
    , m_index(index) {
    setObjectName(QStringLiteral("StatusPanel%1").arg(index));
    // A panel paints its own background, so a new text repaints the panel alone and not the
    // bar and window under it.
    setAutoFillBackground(true);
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
    if (text == m_text) return;
    m_text = text;
    m_bar.scheduleShow(this);
}

void TStatusPanel::setDesign(const QString& text, int width) {
    // The design's placeholder text keeps the design width; what the program writes later
    // is never cut.
    m_text = text;
    setText(text);
    setAccessibleName(text);
    m_designWidth = width;
    m_shownStale = true;
    setFixedWidth(width);
    // A panel of fixed size changes its text without asking the bar to lay out again.
    setFixedHeight(sizeHint().height());
}

const QStaticText& TStatusPanel::shownText() {
    if (m_shownStale || m_shownFont != font()) {
        m_shownFont = font();
        m_shown.setTextFormat(Qt::PlainText);
        m_shown.setText(QLabel::text());
        m_shown.prepare(QTransform(), font());
        m_shownStale = false;
    }
    return m_shown;
}

void TStatusPanel::showText() {
    if (QLabel::text() != m_text) {
        setText(m_text);
        // A screen reader hears what is shown, not every count a stream passes through.
        setAccessibleName(m_text);
        m_shownStale = true;
    }
    if (m_ownerDraw) {
        setFixedWidth(m_designWidth);
        return;
    }
    // Frame, indent on both sides and a pixel of slack, as the label lays its text out.
    const int needed = int(std::ceil(shownText().size().width())) + 2 * frameWidth() + 2 * indent() + 1;
    // Beyond the design width a panel grows, and goes back to the design width only for a
    // text clearly shorter: a counting offset whose digits differ in width must neither
    // shift its neighbours nor lay the bar out on every change.
    const int current = std::max(minimumWidth(), m_designWidth);
    const int slack = 2 * fontMetrics().averageCharWidth();
    const int width = needed > current                 ? needed
                      : needed <= m_designWidth - slack ? m_designWidth
                                                        : current;
    if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
    if (!m_ownerDraw) {
        QPainter painter(this);
        // A new text repaints the inside only; the bevel stays as it was drawn.
        if (!contentsRect().contains(event->rect())) drawFrame(&painter);
        // Placed as the label places one line: indented on its aligned side, centred upright.
        QRect area = contentsRect();
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft) area.setLeft(area.left() + indent());
        if (align & Qt::AlignRight) area.setRight(area.right() - indent());
        const QStaticText& text = shownText();
        const QSizeF size = text.size();
        qreal x = area.left();
        if (align & Qt::AlignHCenter)
            x += (area.width() - size.width()) / 2;
        else if (align & Qt::AlignRight)
            x = area.right() + 1 - size.width();
        const qreal y = area.top() + (area.height() - size.height()) / 2;
        painter.setPen(palette().color(foregroundRole()));
        // Inside the frame, as the label clips: a text wider than the panel (the design's
        // placeholder) must not draw over the bevel.
        painter.setClipRect(contentsRect());
        painter.drawStaticText(QPointF(std::round(x), std::round(y)), text);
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
        panel->setAlignment(design.alignment | Qt::AlignVCenter);
        panel->setBevel(design.bevel);
        panel->setOwnerDraw(design.ownerDraw);
        panel->setDesign(design.text, design.width);
        row->addWidget(panel);
        m_panels.append(panel);
    }
    row->addStretch(1);
    m_shows.setQuiet(QuietMilliseconds);
}

void TStatusBar::scheduleShow(TStatusPanel* panel) {
    if (!m_pending.contains(panel)) m_pending.append(panel);
    m_shows.request();
}

void TStatusBar::showPending() {
    m_shows.ran();
    const QList<TStatusPanel*> pending = std::exchange(m_pending, {});
    for (TStatusPanel* panel : pending)
        panel->showText();
}
