#pragma once
// A port whose modem lines and driver counters a test moves: the case runs in a child of
// the test binary with the line preload (lineioctl.cpp) in LD_PRELOAD and a script file
// (linescript.h) the preload answers from, so TComPort's own ioctls are the ones that run:
//
//     void T::ctsOff() {
//         IN_LINE_CHILD();
//         LineRig rig;
//         QVERIFY(rig.open(linescript::AnswerAll, TIOCM_CTS, &sink));
//         QVERIFY(rig.waitAsleep());
//         rig.move(0, {linescript::Cts}); // CTS drops, its counter moves
//     }
//
// The parent runs this test binary again for the current function and data row and fails
// with the child's output when the child fails. The build names the preload in
// LINE_PRELOAD_LIBRARY.

#include "comportrig.h"
#include "linescript.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QList>
#include <sys/stat.h>

namespace linerig {

inline bool inChild() {
    return !qEnvironmentVariableIsEmpty(linescript::LineScriptVariable);
}

// The parent's side: runs the current case in a preloaded child and checks its result.
inline void runChild() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString scriptPath = folder.filePath(QStringLiteral("line.script"));
    {
        QFile file(scriptPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(sizeof(linescript::Script)));
    }
    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag) testCase += u':' + QString::fromUtf8(tag);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LINE_PRELOAD_LIBRARY));
    environment.insert(QString::fromLatin1(linescript::LineScriptVariable), scriptPath);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's runtime wants to be the first library; the preload comes before it.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + (sanitizer.isEmpty() ? "" : ":") +
                                                           QStringLiteral("verify_asan_link_order=0"));
#endif
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {testCase});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QFAIL(qPrintable(QStringLiteral("the case failed in its preloaded child:\n%1")
                             .arg(QString::fromLocal8Bit(output))));
    if (output.contains("SKIP   :")) QSKIP("skipped in its child");
}

} // namespace linerig

// Leaves the test function in the parent after running it in the preloaded child.
#define IN_LINE_CHILD()                                                                                      \
    do {                                                                                                     \
        if (!linerig::inChild()) {                                                                           \
            linerig::runChild();                                                                             \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

// In the child: the script, mapped, and a TComPort over a pty the script answers for.
struct LineRig {
    linescript::Script* script = nullptr;
    OpenLink link;

    LineRig() {
        const int fd = ::open(qgetenv(linescript::LineScriptVariable).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        script = linescript::map(fd);
        ::close(fd);
    }
    ~LineRig() {
        if (script) ::munmap(script, sizeof *script);
    }
    LineRig(const LineRig&) = delete;
    LineRig& operator=(const LineRig&) = delete;

    // Scripts the pty with `answers` and the input `lines` (TIOCM_* bits), then opens it.
    bool open(uint32_t answers, int lines, LineSink* sink) {
        if (!script || !link.pty.isValid()) return false;
        struct stat status {};
        if (::stat(QFile::encodeName(link.pty.a()).constData(), &status) != 0) return false;
        script->answers = answers;
        script->lines = lines;
        script->device = status.st_rdev;
        link.port.setLineSink(sink);
        return link.start();
    }
    // The monitor sleeps in TIOCMIWAIT.
    bool waitAsleep(int timeoutMs = 10000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (script->waiting.load() == 0 && !deadline.hasExpired())
            QThread::msleep(1);
        return script->waiting.load() > 0;
    }
    // Sets the input lines and moves each named counter by one, at once.
    void move(int lines, const QList<linescript::Counter>& counters) {
        script->lines = lines | (script->lines & (TIOCM_DTR | TIOCM_RTS));
        for (const linescript::Counter counter : counters)
            script->counts[counter].fetch_add(1);
        linescript::bump(*script);
    }
};
