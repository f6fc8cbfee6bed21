// The custom translation editor opened from the main window: the idle refresh stands aside
// while it is open, and both views show the confirmed tables.
#include "tst_mainwindow_fixture.h"
#include "view/ucustomtranslation.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>

// Drives the modal editor from a timer callback while the command that opened it is still running,
// then checks what the main window shows once it has closed. Both documents are switched to the
// custom translation first, so one accepted edit has to show in the incoming and the outgoing view
// alike.
class TestMainWindowCustomTranslation : public QObject {
    Q_OBJECT
private slots:
    void editorReplacesIdleRefreshAndBothViewsShowTables();
};

void TestMainWindowCustomTranslation::editorReplacesIdleRefreshAndBothViewsShowTables() {
    MainWindowFixture f;
    TfmMain& w = f.create();
    f.append(f.incoming(), 2, 0x41);
    f.append(f.outgoing(), 1, 0x41);
    f.incoming().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    f.outgoing().changeDisplay([&](HexDisplaySettings& s) { s.setTranslation(tkCustom); });
    f.idle();
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x2"));
    QAction* edit = f.command(QStringLiteral("acViewTranslationEditCustom"));
    QVERIFY(edit);

    bool ran = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<TdlgEditCustomTranslation*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        ran = true;
        QCOMPARE(dialog->parentWidget(), &w);
        // Received data keeps arriving, but the window's panels stay as they were.
        f.append(f.incoming(), 1);
        f.idle();
        QCOMPARE(f.panel(1), QStringLiteral("Size: 0x2"));
        dialog->TabSet1->setCurrentIndex(1);
        dialog->HexEditor1->document().setCaret(0x41);
        QTest::keyClicks(dialog->HexEditor1, QStringLiteral("7A"));
        f.idle();
        QCOMPARE(dialog->pnPos->text(), QStringLiteral("42:42"));
        dialog->accept();
    });
    poll.start(5);
    // The new tables reach both views through their documents.
    QSignalSpy incomingLayout(&f.incoming(), &HexDocument::layoutChanged);
    QSignalSpy outgoingLayout(&f.outgoing(), &HexDocument::layoutChanged);
    edit->trigger();
    QVERIFY(ran);
    for (QSignalSpy* spy : {&incomingLayout, &outgoingLayout}) {
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->at(0).at(0).value<HexLayoutChanges>(), HexLayoutChanges(HexLayoutChange::Translation));
    }

    f.idle();
    QCOMPARE(f.panel(1), QStringLiteral("Size: 0x3"));
    QCOMPARE(f.incoming().display().displayedChar(0x41), QChar(u'z'));
    QCOMPARE(f.outgoing().display().displayedChar(0x41), QChar(u'z'));
    QCOMPARE(f.incoming().display().displayedChar(0x42), QChar(u'B'));
    QVERIFY(f.ui.errors.isEmpty());
}

QTEST_MAIN(TestMainWindowCustomTranslation)
#include "tst_mainwindow_customtranslation.moc"
