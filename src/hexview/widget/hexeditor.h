#pragma once
// The hex view widget: renders a HexDocument as offset gutter, ruler, hex pane and
// character pane, and turns keys, mouse and clipboard into document operations.
// THexEditor is the plain control; THexEditorEx adds the print settings.

#include "core/framethrottle.h"
#include "hexview/hexdocument.h"
#include "hexview/widget/hexcolors.h"
#include "hexview/widget/hexlayout.h"
#include "hexview/widget/hexpainter.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

class QHelpEvent;
class QMenu;

// The face the views ask for by name, with a fixed-pitch hint for the fallback.
QFont hexViewFont(int pixelSize);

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
    // Font: QWidget::setFont; a font change re-measures the layout. The font colour is the
    // palette's Text role.
    QColor fontColor() const;
    void setFontColor(const QColor& color);

    // Menu shown on a right click in the offset gutter (the widget's context menu
    // elsewhere is the usual Qt contextMenuPolicy / customContextMenuRequested).
    void setOffsetMenu(QMenu* menu);

    // ---- clipboard (system clipboard; own format "THexeditorEx Clipboard Format" + text)
    bool canPasteFromClipboard() const; // paste available: editable and acceptable data offered
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();

    // Renders the visible viewport into a painter target of the viewport's size
    // (used by paintEvent and by tests and benchmarks drawing into a QImage).
    void renderViewport(QPainter& painter, const QRect& rect);

    // ---- geometry, shared with the printed page and the input handlers
    const HexLayout& layout() const;
    HexPaintStyle paintStyle() const; // the screen's colours and flags as they are now
    qint64 topRow() const;
    void setTopRow(qint64 row);
    int visibleRowCount() const; // rows that fit wholly into the viewport, at least 1
    void scrollToCaret();
    // The highest top row: the last rows fill the viewport.
    qint64 maxTopRow() const;
    // Where the frames of rows and scroll bars read the time; tests hand in a clock they
    // advance themselves.
    void setFrameClock(const FrameThrottle::Clock& clock) {
        m_frames.setClock(clock);
        m_scrollBarFrames.setClock(clock);
    }
    // Runs the frames whose time has come on that clock, as their timers would.
    void runDueFrames() {
        m_frames.runIfDue();
        m_scrollBarFrames.runIfDue();
    }

signals:
    // A typed key was refused (no byte for the character, or a masked byte).
    void invalidKey();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct CellHit {
        HexLayout::Pane pane = HexLayout::Pane::Hex;
        qint64 cell = 0;
        bool lowNibble = false;
    };
    CellHit cellAt(QPoint viewportPos) const;
    // The data byte drawn at a viewport point (hex or character pane), or -1.
    qint64 byteUnder(QPoint viewportPos) const;
    // Shows the arrival of the burst under the mouse; false over a byte that has none.
    bool showBurstToolTip(const QHelpEvent& event);
    bool measureLayout(); // true when cells or gutter moved
    // measureLayout() for a new row count, which moves columns only with the offsets' width.
    bool measureRows();
    void remeasure();
    // Clamps the top row; the bars themselves follow a document change at its frame.
    void updateScrollBars();
    void applyScrollBars();
    // The user moved the view (scroll bar, wheel): the document's follow state hears of it.
    // A scroll that brings the caret into view is the caret's move, not this.
    void noteViewMoved();
    void flushPending(); // user input shows at once
    void onDataChanged(const HexChange& change);
    void onLayoutChanged(HexLayoutChanges what);
    void onCaretChanged(bool scroll);
    void onStateChanged(HexStates what);
    // Rows [first, end) (document rows) need painting; a document change waits for the
    // next frame, anything else shows at once.
    void markRowsDirty(qint64 first, qint64 end);
    void markAllDirty();
    void scheduleRepaint();
    // Hands what is dirty to Qt: a scroll moves pixels, changed rows are repainted. The
    // scroll bars follow a stream a few times a second, or at once with `barsNow`.
    void flushRepaint(bool barsNow = false);
    QRect rowsRect(qint64 first, qint64 end) const; // viewport pixels of the visible part
    // Where the caret and the selection stand, as last painted.
    struct Marked {
        struct Caret {
            qint64 cell = 0;
            bool inCharPane = false;
            bool lowNibble = false;
            bool operator==(const Caret&) const = default;
        } caret;
        qint64 selectionLow = 0;
        qint64 selectionEnd = 0; // exclusive; equal to selectionLow without selection
    };
    Marked marked() const;
    // Paints `area` (painter coordinates) of a viewport whose top-left is at `origin`.
    void paintArea(QPainter& painter, QPoint origin, const QRect& area, const HexPaintStyle& style,
                   qint64 topRow, int scrollX);

    std::unique_ptr<HexDocument> m_document;
    HexLayout m_layout;
    HexColors m_colors;
    bool m_showRuler = false;
    bool m_drawGridLines = false;
    bool m_drawGutter3D = true;
    bool m_focusFrame = true;
    bool m_graySelectionIfNotFocused = false;
    bool m_separateBlocksInCharField = true;
    bool m_oleDragDrop = false;
    QPointer<QMenu> m_offsetMenu;
    qint64 m_topRow = 0;
    qint64 m_scrollScale = 1; // rows per vertical scroll bar step, when rows exceed its range
    int m_scrollX = 0;
    bool m_updatingScrollBars = false;
    bool m_dragging = false;
    qint64 m_dragAnchor = -1;
    QString m_toolTipAsName;
    bool m_inDocumentChange = false;
    // What the screen shows already; dirty rows are document rows, so a scroll before the
    // next frame does not move them.
    qint64 m_paintedTopRow = 0;
    int m_paintedScrollX = 0;
    qint64 m_knownRowCount = 1;
    Marked m_marked;
    std::vector<std::pair<qint64, qint64>> m_dirtyRows;
    bool m_allDirty = false;
    bool m_scrollBarsStale = false;
    bool m_flushing = false;
    // Changed rows reach Qt at most once a frame while data streams in; when due, they are
    // flushed after the event at hand, so what it still changes (the caret after the data)
    // joins this frame instead of arming the next. A scroll bar's handle hardly moves per
    // frame, but each change repaints the whole bar.
    FrameThrottle m_frames{FrameThrottle::FrameMilliseconds, [this] { flushRepaint(); },
                           FrameThrottle::Due::AfterThisEvent, FrameThrottle::FrameSlackMilliseconds};
    FrameThrottle m_scrollBarFrames{FrameThrottle::StreamMilliseconds, [this] {
                                        if (m_scrollBarsStale) applyScrollBars();
                                    }};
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
    QFont printFont() const;              // the stored PrintFont, whichever font is in use
    void setPrintFont(const QFont& font); // turns useEditorFontForPrinting off
    QFont printFontInUse() const;         // the view's font while useEditorFontForPrinting
    bool useEditorFontForPrinting() const;
    void setUseEditorFontForPrinting(bool on);

private:
    THexPrintOptions m_printOptions;
    QFont m_printFont;
    bool m_useEditorFontForPrinting = true;
};
