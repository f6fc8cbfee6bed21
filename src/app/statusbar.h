#pragma once
// TStatusBar: the main window's status bar, a row of text panels of a design width that grow
// when their text needs more. A panel can be owner-drawn: its text is kept but painting is
// left to the OnDrawPanel handler.

#include "core/framethrottle.h"

#include <QLabel>
#include <QList>
#include <QStaticText>
#include <QWidget>
#include <functional>

class TStatusBar;

class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    TStatusPanel(TStatusBar& bar, int index, QWidget* parent);

    int index() const { return m_index; }
    bool ownerDraw() const { return m_ownerDraw; }
    void setOwnerDraw(bool on);
    void setBevel(bool on);
    // Keeps the text only when it differs, so an unchanged value repaints nothing; the
    // accessible name follows at once, the shown text at the bar's next frame.
    void setPanelText(const QString& text);
    QString text() const { return m_text; }
    void setDesign(const QString& text, int width);
    // Shows the kept text, as wide as it needs and at least the design width.
    void showText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The shown text laid out once per change, so neither a repaint nor the width needs
    // shaping again.
    const QStaticText& shownText();

    TStatusBar& m_bar;
    int m_index;
    bool m_ownerDraw = false;
    QString m_text;
    int m_designWidth = 0;
    QStaticText m_shown;
    QFont m_shownFont;
    bool m_shownStale = true;
};

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    struct PanelDesign {
        QString text;
        int width;
        Qt::Alignment alignment;
        bool bevel;
        bool ownerDraw;
    };

    explicit TStatusBar(const QList<PanelDesign>& panels, QWidget* parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    TStatusPanel* panel(int index) const { return m_panels.at(index); }
    QString panelText(int index) const { return m_panels.at(index)->text(); }
    void setPanelText(int index, const QString& text) { m_panels.at(index)->setPanelText(text); }

    // Draws an owner-drawn panel into rect (panel coordinates).
    std::function<void(TStatusBar& bar, int panel, const QRect& rect, QPainter& painter)> OnDrawPanel;

    // A panel's text changed: shown at once after a quiet spell; while changes keep coming
    // (a line streaming in) every quarter second, and once they stop for a couple of frames,
    // so a counting offset repaints the bar a few times a second and still ends exact.
    void scheduleShow(TStatusPanel* panel);
    // Shows every changed text now (before a repaint that must not wait).
    void showPending();

    static constexpr int StreamMilliseconds = FrameThrottle::StreamMilliseconds;
    static constexpr int QuietMilliseconds = FrameThrottle::QuietMilliseconds;

private:
    QList<TStatusPanel*> m_panels;
    QList<TStatusPanel*> m_pending;
    // When due, shown once the refresh at hand has set every panel, in the same wake-up.
    FrameThrottle m_shows{StreamMilliseconds, [this] { showPending(); }, FrameThrottle::Due::AfterThisEvent,
                          FrameThrottle::FrameSlackMilliseconds};
};
