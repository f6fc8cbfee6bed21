#pragma once
// Runs the current test case again in a child: this binary, for the same function and data
// row, inside new user and mount namespaces made by `unshare`. A case that needs a full disk
// or a process that file permissions bind gets it without changing the machine, and runs
// the same with and without root.
//
//   void T::caseName() {
//       RUN_IN_CHILD_WITHOUT_PRIVILEGES();   // the parent returns here with the child's result
//       ...                                  // the body: only the child gets here
//   }

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

namespace namespacechild {

inline constexpr char CaseVariable[] = "ANALYZER_CHILD_CASE";
inline constexpr char DiskVariable[] = "ANALYZER_CHILD_DISK";

// True in the child that runs a case for its parent.
inline bool inChild() {
    return qEnvironmentVariableIsSet(CaseVariable);
}

// In a child started by runOnSmallDisk: the folder the small tmpfs is mounted on.
inline QString smallDisk() {
    return qEnvironmentVariable(DiskVariable);
}

// Runs `unshare` with `options` and the test case after them; returns the child's output
// when the case failed there, empty when it passed.
inline QString runCase(const QStringList& options, const QProcessEnvironment& extra = {}) {
    QString selector = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag()) selector += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CaseVariable), selector);
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                options + QStringList{QCoreApplication::applicationFilePath(), selector});
    if (!child.waitForStarted(10000)) return QStringLiteral("unshare did not start (util-linux)");
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
        return QStringLiteral("the child did not finish:\n") + QString::fromLocal8Bit(child.readAll());
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("the child failed with no output") : output;
    // Qt Test exits 0 when the selector matched nothing; a passing case says so.
    if (!output.contains(QStringLiteral("PASS   : ")) || output.contains(QStringLiteral("SKIP   : ")))
        return QStringLiteral("the child ran no case:\n") + output;
    return {};
}

// A child with no capability at all: the new user namespace maps no user, so the child
// keeps its own user's files but loses root's power over permissions.
inline QString runWithoutPrivileges() {
    return runCase({QStringLiteral("--user")});
}

// A child as root of its own user namespace with a tmpfs of `size` mounted on `folder` in
// its own mount namespace; the mount ends with the child.
inline QString runOnSmallDisk(const QString& folder, const QString& size) {
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(DiskVariable), folder);
    return runCase({QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                    QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs -o size=") + size +
                        QStringLiteral(" tmpfs \"$ANALYZER_CHILD_DISK\" && exec \"$@\""),
                    QStringLiteral("sh")},
                   extra);
}

} // namespace namespacechild

#define RUN_IN_CHILD_WITHOUT_PRIVILEGES()                                                                    \
    do {                                                                                                     \
        if (!namespacechild::inChild()) {                                                                    \
            const QString failure = namespacechild::runWithoutPrivileges();                                  \
            QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)

#define RUN_IN_CHILD_ON_SMALL_DISK(folder, size)                                                             \
    do {                                                                                                     \
        if (!namespacechild::inChild()) {                                                                    \
            const QString failure = namespacechild::runOnSmallDisk(folder, size);                            \
            QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
