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
// files are still the process's own but no capability overrides their permissions. With
// `runAs` (root only) the namespace maps many users, so a file can belong to another.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace namespacechild {

struct Options {
    qint64 diskBytes = 1 << 20;
    bool unprivileged = false;
    bool device = false; // a character device node at disk()/device
    // Another user: the namespace maps user and group ids 0 to 65535 (only root can give
    // it more than its own id), runs `setup` in the shell as the namespace's root after the
    // mount ("$0" is the disk), and then the case as user and group `runAs`.
    QString setup = {};
    int runAs = -1;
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

    const bool otherUsers = options.runAs >= 0;
    if (otherUsers && ::geteuid() != 0) QSKIP("only root can map other users into a namespace");
    QString script = QStringLiteral("mount -t tmpfs -o size=%1,mode=0755 tmpfs \"$0\" || exit 90; ")
                         .arg(options.diskBytes);
    if (options.device)
        script += QStringLiteral(": > \"$0/device\" && mount --bind /dev/null \"$0/device\" || exit 91; ");
    if (!options.setup.isEmpty()) script += QStringLiteral("{ %1; } || exit 93; ").arg(options.setup);
    script += QStringLiteral("exec \"$@\"");
    QStringList arguments{"-Urm", "sh", "-c", script, diskFolder};
    if (otherUsers) {
        // The other user must reach the disk inside this test's folder.
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                       QFileDevice::ExeOther));
        // The parent writes the id maps; a first shell waits for them on its input and then
        // starts the second, which is root of the namespace with its capabilities.
        arguments =
            QStringList{"-Um", "sh", "-c", "read mapped || exit 92; exec \"$@\"", "sh"} + arguments.mid(1);
    }
    if (options.unprivileged) arguments << unshare << "-U";
    if (otherUsers) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty()) QSKIP("setpriv is not installed");
        arguments << setpriv << QStringLiteral("--reuid=%1").arg(options.runAs)
                  << QStringLiteral("--regid=%1").arg(options.runAs) << "--clear-groups";
    }
    QString testCase = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag) testCase += u':' + QString::fromUtf8(tag);
    arguments << QCoreApplication::applicationFilePath() << testCase;

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(DiskVariable), diskFolder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, arguments);
    if (otherUsers) {
        QVERIFY(child.waitForStarted());
        const QString process = QStringLiteral("/proc/%1/").arg(child.processId());
        const auto userNamespace = [](const QString& processFolder) {
            char target[64] = {};
            const ssize_t length =
                ::readlink(QFile::encodeName(processFolder + QStringLiteral("ns/user")).constData(), target,
                           sizeof target - 1);
            return length > 0 ? QByteArray(target, length) : QByteArray();
        };
        const QByteArray own = userNamespace(QStringLiteral("/proc/self/"));
        // The child has its namespace once its user namespace differs from ours.
        QTRY_VERIFY_WITH_TIMEOUT(!userNamespace(process).isEmpty() && userNamespace(process) != own, 10000);
        for (const char* map : {"uid_map", "gid_map"}) {
            QFile file(process + QLatin1String(map));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            QVERIFY2(file.write("0 0 65536\n") == 10, qPrintable(file.errorString()));
        }
        child.write("\n");
    }
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitCode() >= 90 && child.exitCode() <= 93)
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
