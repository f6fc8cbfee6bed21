#pragma once
// The hex view widget: renders a HexDocument as offset gutter, ruler, hex pane and
// character pane, and turns keys, mouse and clipboard into document operations.
// THexEditor is the plain control; THexEditorEx adds the print settings.

#include "hexview/hexdocument.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>

class QMenu;

struct HexColors {
    QColor Background{Qt::white};
    QColor ChangedBackground{0xC0, 0xDC, 0xC0};   // money green
    QColor ChangedText{0x80, 0x00, 0x00};         // maroon
    QColor CursorFrame{0x00, 0x00, 0x80};         // navy
    QColor Offset{0x80, 0x80, 0x80};
    QColor OddColumn{0x00, 0x00, 0xFF};
    QColor EvenColumn{0x00, 0x00, 0x80};
    QColor CurrentOffsetBackground{0xA0, 0xA0, 0xA4}; // medium grey
    QColor OffsetBackGround{0xFF, 0xFB, 0xF0};    // cream
    QColor CurrentOffset{Qt::white};              // button highlight
    QColor Grid{0xC0, 0xC0, 0xC0};                // silver
    QColor NonFocusCursorFrame{0x00, 0xFF, 0xFF}; // aqua
    QColor ActiveFieldBackground{Qt::white};      // window colour
};

class THexEditor : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit THexEditor(QWidget* parent = nullptr);
    ~THexEditor() override;

    HexDocument& document();
    const HexDocument& document() const;

    // ---- look
    HexColors colors() const;
    void setColors(const HexColors& colors);
    bool showRuler() const;
    void setShowRuler(bool on);
    bool drawGridLines() const;
    void setDrawGridLines(bool on);
    bool drawGutter3D() const;
    void setDrawGutter3D(bool on);
    bool focusFrame() const;
    void setFocusFrame(bool on);
    bool graySelectionIfNotFocused() const;
    void setGraySelectionIfNotFocused(bool on);
    bool separateBlocksInCharField() const;
    void setSeparateBlocksInCharField(bool on);
    bool oleDragDrop() const;
    void setOleDragDrop(bool on);
    // Font: QWidget::setFont; a font change re-measures the layout.

    // Menu shown on a right click in the offset gutter (the widget's context menu
    // elsewhere is the usual Qt contextMenuPolicy / customContextMenuRequested).
    void setOffsetMenu(QMenu* menu);

    // ---- clipboard (system clipboard; own format "THexeditorEx Clipboard Format" + text)
    bool canPasteFromClipboard() const;      // paste available: editable and acceptable data offered
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();

    // Renders the visible viewport into a painter target of the viewport's size
    // (used by paintEvent and by tests and benchmarks drawing into a QImage).
    void renderViewport(QPainter& painter, const QRect& rect);

signals:
    // A typed key was refused (no byte for the character, or a masked byte).
    void invalidKey();
};

// Print settings of a view: margins in millimetres, header, footer and flags.
enum THexPrintFlag {
    pfSelectionOnly = 1 << 0,
    pfSelectionBold = 1 << 1,
    pfMonochrome = 1 << 2,
    pfUseBackgroundColor = 1 << 3,
    pfCurrentViewOnly = 1 << 4,
    pfIncludeRuler = 1 << 5,
};

struct THexPrintOptions {
    int MarginLeft = 20;
    int MarginTop = 15;
    int MarginRight = 25;
    int MarginBottom = 25;
    QString PageHeader;
    QString PageFooter;
    int Flags = 0; // THexPrintFlag bits
};

class THexEditorEx : public THexEditor {
    Q_OBJECT
public:
    explicit THexEditorEx(QWidget* parent = nullptr);

    THexPrintOptions& printOptions();
    const THexPrintOptions& printOptions() const;
    QFont printFont() const;               // the view's font while useEditorFontForPrinting
    void setPrintFont(const QFont& font);  // turns useEditorFontForPrinting off
    bool useEditorFontForPrinting() const;
    void setUseEditorFontForPrinting(bool on);

private:
    THexPrintOptions m_printOptions;
    QFont m_printFont;
    bool m_useEditorFontForPrinting = true;
};
