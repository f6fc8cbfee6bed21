// The incoming view follows received bytes while its end is in view, and lets the user read
// older bytes in peace once they look elsewhere: the real window on a pty line.

#include "tst_mainwindow_fixture.h"

#include "comport/comport.h"
#include "ptypair.h"
#include "serial/seriallink.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>
#include <unistd.h>

namespace {

QByteArray pattern(int count, int seed) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(i * 7 + seed);
    return bytes;
}

struct FollowRig {
    MainWindowFixture f;
    PtyPair pty;
    TfmMain* w = nullptr;
    TComPort* cp = nullptr;
    THexEditorEx* view = nullptr;
    int farEnd = -1;

    FollowRig() {
        w = &f.create();
        cp = part<TComPort>(*w, "cp");
        view = part<THexEditorEx>(*w, "HexEditorEx1");
        if (!pty.isValid()) return;
        cp->setPort(pty.a());
        w->link().Open_btnClick();
        farEnd = PtyPair::openRaw(pty.b());
    }
    ~FollowRig() {
        if (farEnd >= 0) ::close(farEnd);
    }
    bool ready() const { return farEnd >= 0 && cp->connected(); }
    HexDocument& doc() { return view->document(); }

    // The far end sends `data`; it reaches the window as one receive event, as it does when
    // it all waits before the window gets to it, so it is one burst and one undo step.
    bool deliver(const QByteArray& data) {
        const qint64 before = doc().dataLength();
        cp->blockSignals(true);
        const bool arrived = PtyPair::writeAll(farEnd, data) &&
                             QTest::qWaitFor([&] { return cp->inputCount() == data.size(); }, 10000);
        cp->blockSignals(false);
        if (!arrived) return false;
        w->link().cpRxChar(int(data.size()));
        return doc().dataLength() == before + data.size();
    }

    // The bars follow a stream a few times a second; a user drags what they show.
    bool barsShowTheRows() {
        QScrollBar* bar = view->verticalScrollBar();
        return QTest::qWaitFor(
            [&] { return bar->value() == view->topRow() && bar->maximum() == view->maxTopRow(); }, 5000);
    }
    void wheel(int notches) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // The middle of the hex cell of byte `inRow` on visible row `visibleRow`.
    QPoint cellPoint(int visibleRow, int inRow) const {
        const HexLayout& layout = view->layout();
        return {layout.hexByteX(inRow) + layout.charWidth / 2,
                layout.rulerHeight + visibleRow * layout.rowHeight + layout.rowHeight / 2};
    }
    bool inView(qint64 byte) const {
        const qint64 row = byte / view->layout().bytesPerRow;
        return view->topRow() <= row && row < view->topRow() + view->visibleRowCount();
    }
};

using Action = std::function<void(FollowRig&)>;

} // namespace

class TestMainWindowFollow : public QObject {
    Q_OBJECT
private slots:
    void followsOnlyWhileTheEndIsInView_data();
    void followsOnlyWhileTheEndIsInView();
};

void TestMainWindowFollow::followsOnlyWhileTheEndIsInView_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("follows");
    const auto scrollBarTo = [](FollowRig& r, bool end) {
        QVERIFY(r.barsShowTheRows());
        QScrollBar* bar = r.view->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : 0);
    };
    QTest::newRow("end in view") << Action([](FollowRig&) {}) << true;
    // The next burst starts right of a narrow view, in the character pane: bringing it into
    // view sideways leaves the rows where following put them.
    QTest::newRow("end in view, sideways") << Action([](FollowRig& r) {
        r.w->resize(300, r.w->height());
        QTRY_VERIFY(r.view->horizontalScrollBar()->maximum() > 0);
        QTest::keyClick(r.view, Qt::Key_Tab);
        QVERIFY(r.deliver(pattern(12, 4)));
    }) << true;
    QTest::newRow("scroll bar back") << Action([=](FollowRig& r) { scrollBarTo(r, false); }) << false;
    QTest::newRow("wheel back") << Action([](FollowRig& r) { r.wheel(2); }) << false;
    QTest::newRow("caret moved back")
        << Action([](FollowRig& r) { QTest::keyClick(r.view, Qt::Key_Up); }) << false;
    QTest::newRow("selection made back") << Action([](FollowRig& r) {
        QWidget* viewport = r.view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, r.cellPoint(0, 2));
        QTest::mouseMove(viewport, r.cellPoint(1, 5));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, r.cellPoint(1, 5));
        QCOMPARE(r.doc().caret().selectionLength(), r.view->layout().bytesPerRow + 4);
    }) << false;
    QTest::newRow("caret put back by a command")
        << Action([](FollowRig& r) { r.doc().setCaret(100); }) << false;
    QTest::newRow("stopped by another panel")
        << Action([](FollowRig& r) { r.doc().follow().setFollowing(false); }) << false;
    // The caret was put back before a burst that did not follow; undoing that burst puts it
    // back there, away from the end, although the view had come back to it.
    QTest::newRow("undo puts the caret back") << Action([=](FollowRig& r) {
        r.doc().setCaret(100);
        QVERIFY(r.deliver(pattern(5, 9)));
        scrollBarTo(r, true);
        QVERIFY(r.doc().follow().isFollowing());
        r.doc().undo();
    }) << false;
    QTest::newRow("Ctrl+End after scrolling back") << Action([=](FollowRig& r) {
        scrollBarTo(r, false);
        QTest::keyClick(r.view, Qt::Key_End, Qt::ControlModifier);
    }) << true;
    QTest::newRow("scrolled back to the end") << Action([=](FollowRig& r) {
        scrollBarTo(r, false);
        scrollBarTo(r, true);
    }) << true;
    QTest::newRow("wheel back to the end") << Action([](FollowRig& r) {
        r.wheel(2);
        r.wheel(-2);
    }) << true;
}

void TestMainWindowFollow::followsOnlyWhileTheEndIsInView() {
    QFETCH(Action, action);
    QFETCH(bool, follows);
    FollowRig r;
    QVERIFY2(r.ready(), "socat pty pair not available (socat is in ./dev's package list)");
    r.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.w));
    // Many pages, then a burst that the view followed to the end.
    QVERIFY(r.deliver(pattern(4000, 1)));
    QVERIFY(r.deliver(pattern(16, 2)));
    QVERIFY(r.inView(r.doc().dataLength() - 1));
    QVERIFY(r.view->maxTopRow() > 20);

    action(r);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(r.doc().follow().isFollowing(), follows);
    const qint64 length = r.doc().dataLength();
    const HexCaret before = r.doc().caret();
    const qint64 topRow = r.view->topRow();

    const QByteArray burst = pattern(24, 3);
    QVERIFY(r.deliver(burst));
    r.f.idle();
    QCOMPARE(r.f.panel(1), QStringLiteral("Size: 0x") + QString::number(length + burst.size(), 16));
    QCOMPARE(r.doc().bytes(length, burst.size()), burst);
    const HexCaret& caret = r.doc().caret();
    if (follows) {
        QCOMPARE(caret.cell(), length);
        QCOMPARE(caret.selectionLow(), length);
        QCOMPARE(caret.selectionHigh(), length + burst.size() - 1);
        // Scrolled to the caret, as ever.
        QVERIFY(r.inView(length));
    } else {
        QCOMPARE(caret.cell(), before.cell());
        QCOMPARE(caret.selectionStart(), before.selectionStart());
        QCOMPARE(caret.selectionEnd(), before.selectionEnd());
        QCOMPARE(r.view->topRow(), topRow);
    }
    // Followed or not, the burst is one step, and undoing it puts back what was before.
    QCOMPARE(r.doc().undoDescription(), QStringLiteral("Append Buffer"));
    r.doc().undo();
    QCOMPARE(r.doc().dataLength(), length);
    QCOMPARE(r.doc().caret().cell(), before.cell());
    QCOMPARE(r.doc().caret().selectionStart(), before.selectionStart());
    QCOMPARE(r.doc().caret().selectionEnd(), before.selectionEnd());
    QVERIFY(r.f.ui.messages.isEmpty());
}

QTEST_MAIN(TestMainWindowFollow)
#include "tst_mainwindow_follow.moc"
