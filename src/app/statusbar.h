#pragma once
// TStatusBar: the main window's status bar, a row of fixed-width text panels. A panel can be
// owner-drawn: its text is kept but painting is left to the OnDrawPanel handler.

#include <QLabel>
#include <QList>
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
    // Writes the text only when it differs, so an unchanged value repaints nothing; the
    // accessible name follows the text.
    void setPanelText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TStatusBar& m_bar;
    int m_index;
    bool m_ownerDraw = false;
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

private:
    QList<TStatusPanel*> m_panels;
};
