#pragma once
// Runs a test case in a child inside a user and mount namespace, so a full disk, a device
// node or an unprivileged user come from there and the machine's mounts never change:
//
//     void T::fullDisk() {
//         IN_NAMESPACE_CHILD(namespacechild::Options{.diskBytes = 64 * 1024});
//         ... // runs in the child only; namespacechild::disk() is a small tmpfs
//     }
//
// The parent runs this test binary again for the current function and data row under
// `unshare -Urm` and fails with the child's output when the child fails. In the child a
// shell mounts the tmpfs (and binds /dev/null onto "device" in it when asked); with
// `unprivileged` the case then runs in a nested user namespace with no mapping, where the
// files are still the process's own but no capability overrides their permissions.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace namespacechild {

struct Options {
    qint64 diskBytes = 1 << 20;
    bool unprivileged = false;
    bool device = false; // a character device node at disk()/device
};

inline const char* DiskVariable = "ANALYZER_TEST_DISK";

// In the child: the folder of the small tmpfs. Empty in the parent.
inline QString disk() {
    return qEnvironmentVariable(DiskVariable);
}

// Beside the disk, on the file system of the parent's temporary folder.
inline QString scratch() {
    return QDir(disk()).filePath(QStringLiteral("../scratch"));
}

// Runs the current case in the child and checks its result (the parent's side).
inline void runChild(const Options& options) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) QSKIP("unshare is not installed");
    if (QProcess::execute(unshare, {"-Urm", "true"}) != 0) QSKIP("user namespaces are not available here");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString diskFolder = root.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(diskFolder));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("scratch"))));

    QString script = QStringLiteral("mount -t tmpfs -o size=%1,mode=0755 tmpfs \"$0\" || exit 90; ")
                         .arg(options.diskBytes);
    if (options.device)
        script += QStringLiteral(": > \"$0/device\" && mount --bind /dev/null \"$0/device\" || exit 91; ");
    script += QStringLiteral("exec \"$@\"");
    QStringList arguments{"-Urm", "sh", "-c", script, diskFolder};
    if (options.unprivileged) arguments << unshare << "-U";
    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag) testCase += u':' + QString::fromUtf8(tag);
    arguments << QCoreApplication::applicationFilePath() << testCase;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(DiskVariable), diskFolder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, arguments);
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 90 || child.exitCode() == 91)
        QSKIP(qPrintable(QStringLiteral("the namespace cannot mount here: %1")
                             .arg(QString::fromLocal8Bit(output).trimmed())));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        QFAIL(qPrintable(
            QStringLiteral("the case failed in its namespace:\n%1").arg(QString::fromLocal8Bit(output))));
    if (output.contains("SKIP   :")) QSKIP("skipped in its namespace");
}

} // namespace namespacechild

// Leaves the test function in the parent after running it in the child.
#define IN_NAMESPACE_CHILD(...)                                                                              \
    do {                                                                                                     \
        if (namespacechild::disk().isEmpty()) {                                                              \
            namespacechild::runChild(__VA_ARGS__);                                                           \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
