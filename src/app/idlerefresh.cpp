// The idle refresh: after every burst of events the caption (which names a lost device the
// link waits for), the status panels and the command states are recomputed from the incoming
// view, and the serial buttons show their commands' states. Every write is skipped when the value is unchanged, so a pass with nothing new
// repaints nothing and causes no new pass.

#include "app/statusbar.h"
#include "app/umain.h"

#include "document/editcommands.h"
#include "hexview/widget/hexeditor.h"
#include "hexview/widget/hexprintmacros.h"
#include "serial/seriallink.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace {

// Reads the action first, so an unchanged state causes no write; the refresh runs after every
// burst of events and would otherwise touch every command each time.
void enableIfDiffers(QAction* action, bool on) {
    if (action->isEnabled() != on) action->setEnabled(on);
}

void checkIfDiffers(QAction* action, bool on) {
    if (action->isChecked() != on) action->setChecked(on);
}

void captionIfDiffers(QAction* action, const QString& text) {
    if (action->text() != text) action->setText(text);
}

} // namespace

// Cuts characters with a code of 32 or less from both ends and keeps those inside. A text made
// only of such characters gives an empty result: first runs up to last, and the second loop then
// has nothing to do.
QString trimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 32)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// Gives the width of the filled part in pixels. A width of 25 at 50 percent is 12.5 and becomes
// 12; a width of 27 is 13.5 and becomes 14. A percent above 100 is cut to the full inner width,
// and zero or negative input gives 0.
int progressFillWidth(int innerWidth, int percent) {
    if (innerWidth <= 0 || percent <= 0) return 0;
    // Exact: innerWidth * percent / 100, halves to the even neighbour.
    const qint64 scaled = qint64(innerWidth) * percent;
    qint64 whole = scaled / 100;
    const qint64 rest = scaled % 100;
    if (rest > 50 || (rest == 50 && whole % 2 != 0)) ++whole;
    return int(std::min<qint64>(whole, innerWidth));
}

IdleHandler TfmMain::setIdleHandler(IdleHandler handler) {
    IdleHandler previous = std::move(m_idleHandler);
    m_idleHandler = std::move(handler);
    m_idleStale = true;
    return previous;
}

void TfmMain::applicationIdle() {
    // A handler that processes events would come back here through aboutToBlock.
    if (m_inIdle) return;
    m_inIdle = true;
    // Starts as true so that a pass without a handler does not ask for another one.
    bool done = true;
    if (m_idleHandler) m_idleHandler(done);
    // Runs after the handler, so a command without a handler ends up disabled even if the handler
    // has just enabled it.
    for (QAction* action : std::as_const(m_commandsWithoutHandler))
        enableIfDiffers(action, false);
    m_inIdle = false;
    // A handler that left done false wants another pass. The posted event wakes the event loop, so
    // that pass comes after other pending events instead of in a loop here.
    if (!done) QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void TfmMain::idleAfterEvents() {
    // A streaming frame wakes the loop for the data, the flush, the paint and the panels;
    // only the first changes anything. What the pass itself sends does not ask for another;
    // what it posts does, when it is served.
    if (!m_idleStale || m_inIdle) return;
    applicationIdle();
    m_idleStale = false;
}

void TfmMain::IdleRefresh(bool& done) {
    done = true;
    const QString awaited = link().awaitedDevice();
    const QString caption = awaited.isEmpty()
                                ? QStringLiteral("Zarvix RS Analyzer")
                                : QStringLiteral("Zarvix RS Analyzer - waiting for %1").arg(awaited);
    if (windowTitle() != caption) setWindowTitle(caption);

    const HexDocument& doc = HexEditorEx1->document();
    const qint64 length = doc.dataLength();
    const bool unicode = doc.display().unicodeChars();

    StatusBar1->setPanelText(0, QStringLiteral("Pos: ") +
                                    trimControls(doc.offsetTextWithFallback(doc.caretPosition())));
    StatusBar1->setPanelText(1, QStringLiteral("Size: ") + trimControls(doc.offsetTextWithFallback(length)));
    if (doc.caret().selectionLength() > 0) {
        const qint64 start = doc.caret().selectionStart();
        const qint64 end = doc.caret().selectionEnd();
        StatusBar1->setPanelText(
            2, QStringLiteral("Sel: ") + trimControls(doc.offsetTextWithFallback(std::min(start, end))) +
                   QLatin1Char('-') + trimControls(doc.offsetTextWithFallback(std::max(start, end))));
    } else {
        StatusBar1->setPanelText(2, QString());
    }
    StatusBar1->setPanelText(3, doc.isChanged() ? QStringLiteral("*") : QStringLiteral(" "));
    StatusBar1->setPanelText(4, doc.fileReadOnly() ? QStringLiteral("R") : QStringLiteral(" "));
    StatusBar1->setPanelText(5, doc.isInsertMode() ? QStringLiteral("INS") : QStringLiteral("OVW"));
    StatusBar1->setPanelText(6, translationShortName(doc));

    // The clipboard is asked again only after it changed (or read-only changed), so the
    // pass stays constant time.
    m_editCommands->refreshPasteState(m_clipboardChanged);
    m_clipboardChanged = false;

    for (const auto& [action, state] : m_commandStates) {
        const CommandState now = state();
        if (now.enabled) enableIfDiffers(action, *now.enabled);
        if (now.checked) checkIfDiffers(action, *now.checked);
        if (!now.caption.isNull()) captionIfDiffers(action, now.caption);
    }
    enableIfDiffers(mnTranslation->menuAction(), !unicode);
    refreshButtons();
}

// StatusBar1DrawPanel parses this text to paint the bar, so only a plain whole number produces
// one.
void TfmMain::setProgressText(const QString& text) {
    StatusBar1->setPanelText(ProgressPanel, text);
}

// Passes the percentage to the painter by way of the panel text. The cancel flag is written on
// each call: holding Alt while a progress report arrives asks the operation to stop.
void TfmMain::HexEditorEx1Progress(THexProgressKind, const QString&, int percent, bool& cancel) {
    setProgressText(QString::number(percent));
    // The operation does not process events; show the bar now.
    StatusBar1->showPending();
    StatusBar1->repaint();
    // The query function asks the window system for the keys held right now.
    // QGuiApplication::keyboardModifiers would only reflect events already processed, and none are
    // processed while the operation runs.
    const Qt::KeyboardModifiers modifiers =
        queryKeyboardModifiers ? queryKeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    cancel = modifiers.testFlag(Qt::AltModifier);
}

void TfmMain::StatusBar1DrawPanel(TStatusBar& statusBar, int panel, const QRect& rect, QPainter& painter) {
    if (panel != ProgressPanel) return;
    bool isNumber = false;
    int percent = statusBar.panelText(panel).toInt(&isNumber);
    // A failed toInt yields 0, which would pass for a real 0 percent and draw an empty frame; -1
    // keeps such text from drawing anything.
    if (!isNumber) percent = -1;
    if (percent < 0) return;
    // The replacement text is not a number, so the next paint leaves at the check above. A value
    // over 100 does not end the bar but draws it full.
    if (percent == 100) {
        // Changing the text repaints the panel, empty.
        statusBar.setPanelText(panel, QStringLiteral("-"));
        return;
    }
    const QPalette& palette = statusBar.palette();
    const QRect frame = rect.adjusted(2, 2, -2, -2);
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());
    // Leaves out the one-pixel edge lines. A panel 60 wide has a frame of 56 and an inner width of
    // 54; at 25 percent that is 13.5, so 14 pixels are filled.
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    const int fill = progressFillWidth(inner.width(), percent);
    if (fill > 0)
        painter.fillRect(QRect(inner.left(), inner.top(), fill, inner.height()),
                         palette.color(QPalette::Highlight));
}
