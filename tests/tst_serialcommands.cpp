// The serial subsystem on its own, over a pty cable: what its three buttons run, what the Open
// button shows (at once, through the shell's refresh) and the journal it keeps when wanted.

#include "comport/comport.h"
#include "core/guard.h"
#include "hexview/widget/hexeditor.h"
#include "ptypair.h"
#include "scriptedui.h"
#include "serial/capturejournal.h"
#include "serial/serialcommands.h"
#include "serial/seriallink.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

// Runs the serial subsystem as a shell would: it takes the subsystem's list of button commands,
// runs them by name under guarded, and looks at the port, both documents, the Open button's state
// and the journal folder. Every test builds its own Rig, which puts a port on one end of a pty
// pair and holds the other end as a raw descriptor. The subsystem's refresh callback records the
// Open button's state, so a test can compare what was last shown with what the button reports now.
constexpr int Timeout = 5000;

struct Rig {
    ScriptedUi ui;
    QTemporaryDir journals;
    PtyPair pty;
    TComPort cp;
    THexEditorEx incoming;
    THexEditorEx outgoing;
    std::unique_ptr<SerialCommands> serial;
    QList<ButtonCommand> buttons;
    // What the Open button's state was each time the subsystem asked the shell to show it.
    QList<ButtonState> shown;
    // Stays -1 when the pty pair is not valid, and the destructor then closes nothing.
    int farEnd = -1;

    // The order matters: the callback goes into the context before the subsystem is built from it,
    // and the button list is fetched from the finished subsystem. A refresh raised before that
    // fetch would search an empty list and end in qFatal.
    explicit Rig(bool journalWanted = true) {
        ShellContext context;
        context.refreshButtons = [this] { shown << button("Open_btn").state(); };
        serial =
            std::make_unique<SerialCommands>(cp, incoming.document(), outgoing.document(),
                                             SerialJournalOptions{journals.path(), journalWanted}, context);
        buttons = serial->buttonCommands();
        cp.setPort(pty.a());
        if (pty.isValid()) farEnd = PtyPair::openRaw(pty.b());
    }
    ~Rig() {
        // Members are destroyed in reverse order, so without this reset `shown` and `buttons`
        // would be gone before the subsystem, and a refresh during its teardown would touch dead
        // lists.
        serial.reset();
        if (farEnd >= 0) ::close(farEnd);
    }
    // The refresh callback captures `this`; a copy's subsystem would go on reporting to the first
    // Rig.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Returns a reference into `buttons`, valid as long as that list is left alone. An unknown
    // name aborts the run, since no test can go on without its button.
    const ButtonCommand& button(const char* name) const {
        for (const ButtonCommand& b : buttons)
            if (qstrcmp(b.name, name) == 0) return b;
        qFatal("no button command %s", name);
    }
    // As the shell's click runs it.
    void click(const char* name) { guarded(button(name).run); }
};

QString waitingTip(const QString& device) {
    return QStringLiteral("Waiting for %1 to come back to open it again; press Open to stop waiting")
        .arg(device);
}

} // namespace

class TestSerialCommands : public QObject {
    Q_OBJECT
private slots:
    void declaresTheThreeButtons();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void openButtonShowsWhatTheLinkReports_data();
    void openButtonShowsWhatTheLinkReports();
    void buttonsRunTheLink_data();
    void buttonsRunTheLink();
    void journalOnlyWhenWanted_data();
    void journalOnlyWhenWanted();
};

void TestSerialCommands::declaresTheThreeButtons() {
    Rig rig;
    QStringList names, captions;
    for (const ButtonCommand& b : rig.buttons) {
        names << QString::fromLatin1(b.name);
        captions << b.caption;
        QVERIFY2(bool(b.run), b.name);
    }
    // Compared as whole lists, so the order of the buttons is checked along with their number and
    // names.
    QCOMPARE(names, (QStringList{"Open_btn", "SpeedButton1", "Button1"}));
    QCOMPARE(captions, (QStringList{"Open", "Clear All", "Senden"}));
    // Before anything happened the Open button offers to open and waits for nothing.
    const ButtonState initial = rig.button("Open_btn").state();
    QCOMPARE(initial.caption, QStringLiteral("Open"));
    QCOMPARE(initial.toolTip, QString());
}

void TestSerialCommands::openButtonShowsWhatTheLinkReports_data() {
    // The events are replayed in order on one rig; the other two columns describe only the state
    // after the last of them.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("waiting");
    QTest::newRow("opened") << QStringList{"press"} << "Close" << false;
    QTest::newRow("opened and closed") << QStringList{"press", "press"} << "Open" << false;
    QTest::newRow("device lost") << QStringList{"press", "unplug"} << "Open" << true;
    QTest::newRow("lost, then Open stops waiting")
        << QStringList{"press", "unplug", "press"} << "Open" << false;
    QTest::newRow("lost device came back") << QStringList{"press", "unplug", "plug"} << "Close" << false;
    // The port is closed, but the link does not report it: the button keeps offering "Close".
    QTest::newRow("reopening after a Port change failed")
        << QStringList{"press", "bad port"} << "Close" << false;
    QTest::newRow("close query") << QStringList{"press", "close query"} << "Open" << false;
}

void TestSerialCommands::openButtonShowsWhatTheLinkReports() {
    QFETCH(QStringList, events);
    QFETCH(QString, caption);
    QFETCH(bool, waiting);
    Rig rig;
    QVERIFY2(rig.pty.isValid(), "socat pty pair not available (socat is in ./dev's package list)");
    for (const QString& event : events) {
        if (event == QLatin1String("press")) {
            rig.click("Open_btn");
        } else if (event == QLatin1String("unplug")) {
            QVERIFY(rig.pty.unplug());
            // Waiting for the awaited device, not just for a closed port, makes sure the link has
            // reached the state the tooltip describes.
            QTRY_COMPARE_WITH_TIMEOUT(rig.serial->link().awaitedDevice(), rig.pty.a(), Timeout);
        } else if (event == QLatin1String("plug")) {
            QVERIFY(rig.pty.plug());
            // No button is pressed here: the link has to open the returned device by itself.
            QTRY_VERIFY_WITH_TIMEOUT(rig.cp.connected(), Timeout);
        } else if (event == QLatin1String("bad port")) {
            // Setting the port while it is open makes it reopen, which fails on this path; guarded
            // keeps that failure from ending the test.
            guarded([&] { rig.cp.setPort(rig.pty.dir() + QStringLiteral("/no-such-port")); });
            QCoreApplication::processEvents();
            QVERIFY(!rig.cp.connected());
        } else if (event == QLatin1String("close query")) {
            rig.serial->closeQueryPortStep();
            QVERIFY(!rig.cp.connected());
        }
    }
    const QString toolTip = waiting ? waitingTip(rig.pty.a()) : QString();
    const ButtonState now = rig.button("Open_btn").state();
    QCOMPARE(now.caption, caption);
    QCOMPARE(now.toolTip, toolTip);
    // Shown at once, not left for the next idle pass.
    QVERIFY(!rig.shown.isEmpty());
    // A state change without a refresh would leave an older state last in the list. After "press",
    // "unplug", "press", for example, the last record must already have lost the tooltip.
    QCOMPARE(rig.shown.last().caption, caption);
    QCOMPARE(rig.shown.last().toolTip, toolTip);
}

void TestSerialCommands::buttonsRunTheLink_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<bool>("connected");
    // The incoming document starts with the three bytes "abc", so 3 means the button left it alone
    // and 0 means it was cleared.
    QTest::addColumn<qint64>("incomingLength");
    QTest::addColumn<bool>("sent");
    QTest::newRow("Open") << "Open_btn" << false << true << qint64(3) << false;
    QTest::newRow("Close") << "Open_btn" << true << false << qint64(3) << false;
    QTest::newRow("Clear All") << "SpeedButton1" << false << false << qint64(0) << false;
    QTest::newRow("Senden") << "Button1" << true << true << qint64(3) << true;
}

void TestSerialCommands::buttonsRunTheLink() {
    QFETCH(QString, button);
    QFETCH(bool, openFirst);
    QFETCH(bool, connected);
    QFETCH(qint64, incomingLength);
    QFETCH(bool, sent);
    Rig rig;
    QVERIFY2(rig.pty.isValid() && rig.farEnd >= 0, "socat pty pair not available");
    rig.incoming.document().appendBytes("abc", 3);
    const QByteArray outgoing("send me");
    rig.outgoing.document().appendBytes(outgoing.constData(), outgoing.size());
    if (openFirst) {
        rig.click("Open_btn");
        QVERIFY(rig.cp.connected());
    }

    // The temporary byte array lives until the end of this statement, so the pointer holds for the
    // whole click. In the "Close" row this is the second press of the same button.
    rig.click(button.toLatin1().constData());
    QVERIFY2(rig.ui.errors.isEmpty(), qPrintable(rig.ui.errors.join('|')));
    QCOMPARE(rig.cp.connected(), connected);
    QCOMPARE(rig.incoming.document().dataLength(), incomingLength);
    QCOMPARE(rig.outgoing.document().wholeData(), outgoing);
    // Sending must deliver the outgoing bytes unchanged; the other buttons must put nothing on the
    // line, although the outgoing document is filled in every row.
    if (sent)
        QCOMPARE(PtyPair::readSome(rig.farEnd, outgoing.size()), outgoing);
    else
        QCOMPARE(PtyPair::readAvailable(rig.farEnd), QByteArray());
}

void TestSerialCommands::journalOnlyWhenWanted_data() {
    QTest::addColumn<bool>("wanted");
    QTest::newRow("wanted") << true;
    QTest::newRow("turned off") << false;
}

void TestSerialCommands::journalOnlyWhenWanted() {
    QFETCH(bool, wanted);
    Rig rig(wanted);
    QVERIFY2(rig.pty.isValid(), "socat pty pair not available");
    QCOMPARE(rig.serial->journal() != nullptr, wanted);
    // Nothing was left behind: no question either way.
    rig.serial->offerRecovery();
    QVERIFY(rig.ui.questions.isEmpty());

    rig.click("Open_btn");
    QVERIFY(rig.cp.connected());
    // The journal is null in the "turned off" row, so its path may be asked for only when it is
    // wanted.
    const QString path = wanted ? rig.serial->journal()->journalPath() : QString();
    QCOMPARE(QFileInfo::exists(path), wanted);
    rig.incoming.document().appendBytes("abc", 3);
    rig.click("SpeedButton1");
    rig.serial->closeQueryPortStep();
    rig.serial->endJournal();
    QVERIFY2(rig.ui.errors.isEmpty(), qPrintable(rig.ui.errors.join('|')));
    // A normal end keeps nothing.
    QVERIFY(!QFileInfo::exists(path) || path.isEmpty());
    // Looks at the whole folder, so a leftover under some other name fails the test too.
    QCOMPARE(QDir(rig.journals.path()).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestSerialCommands)
#include "tst_serialcommands.moc"
