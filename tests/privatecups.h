#pragma once
// A CUPS scheduler of the test's own: config, spool and a unix socket in a temporary folder,
// one raw queue whose backend drops each job's PDF into a folder. CUPS_SERVER points the
// process at it, so the machine's CUPS is never touched and parallel runs do not collide.
// Start it before anything asks for printers: libcups reads CUPS_SERVER once.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class PrivateCups {
public:
    static constexpr auto Queue = "analyzer-test-pdf";

    ~PrivateCups() { stop(); }

    // Empty on success, else why the scheduler could not be set up. Without `withQueue` the
    // scheduler has no printer until addQueue().
    QString start(bool withQueue = true) {
        if (QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"}).isEmpty())
            return QStringLiteral("cupsd is not installed");
        if (!m_dir.isValid()) return QStringLiteral("no temporary folder");
        const QString root = m_dir.path();
        QDir(root).mkpath(QStringLiteral("out"));
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "bin/backend"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
        // The backend runs as another user when the scheduler runs as root.
        QFile::setPermissions(outDir(), QFileDevice::Permissions(0x7777));
        for (const char* sub : {"filter", "cgi-bin", "daemon", "notifier", "monitor", "driver"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub),
                        root + QStringLiteral("/bin/") + QLatin1String(sub));
        const QString backend = root + QStringLiteral("/bin/backend/pdfdir");
        write(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'file pdfdir \"Unknown\" \"PDF folder\"'; exit 0; }\n"
              "umask 022\n"
              "dir=${DEVICE_URI#pdfdir:}\n"
              "if [ $# -ge 6 ]; then cat \"$6\" > \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
              "mv \"$dir/.job-$1\" \"$dir/job-$1.pdf\"\n");
        QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
        write(root + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                  .arg(socketPath())
                  .toUtf8());
        write(root + QStringLiteral("/cups-files.conf"),
              QStringLiteral("ServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                             "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                             "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nSandboxing Relaxed\n")
                  .arg(root)
                  .toUtf8());
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(QStringLiteral("cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), root + "/cupsd.conf", QStringLiteral("-s"),
                       root + "/cups-files.conf"});
        if (!m_cupsd.waitForStarted(5000)) return QStringLiteral("cupsd did not start");
        qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(socketPath())) {
            if (waited.elapsed() > 15000 || m_cupsd.state() == QProcess::NotRunning)
                return QStringLiteral("cupsd did not listen: ") + QString::fromLocal8Bit(m_cupsd.readAll());
            QThread::msleep(20);
        }
        return withQueue ? addQueue() : QString();
    }

    // Adds the queue as the default printer; empty on success.
    QString addQueue() {
        if (!run(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), QString::fromLatin1(Queue), QStringLiteral("-E"),
                  QStringLiteral("-v"), QStringLiteral("pdfdir:") + outDir(), QStringLiteral("-m"),
                  QStringLiteral("raw")}) ||
            !run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QString::fromLatin1(Queue)}))
            return QStringLiteral("lpadmin failed: ") + m_lastOutput;
        return {};
    }

    // Makes the queue take or refuse new jobs; true on success.
    bool acceptJobs(bool on) {
        return run(on ? QStringLiteral("cupsaccept") : QStringLiteral("cupsreject"), {QString::fromLatin1(Queue)});
    }

    void stop() {
        if (m_cupsd.state() == QProcess::NotRunning) return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000)) m_cupsd.kill();
        m_cupsd.waitForFinished(2000);
    }

    QString socketPath() const { return m_dir.path() + QStringLiteral("/cups.sock"); }
    QString outDir() const { return m_dir.path() + QStringLiteral("/out"); }

    // The finished jobs' PDF files, oldest first.
    QStringList pdfs() const {
        QStringList files;
        const QFileInfoList list = QDir(outDir()).entryInfoList({QStringLiteral("job-*.pdf")}, QDir::Files,
                                                                QDir::Time | QDir::Reversed);
        for (const QFileInfo& info : list)
            files << info.absoluteFilePath();
        return files;
    }

    // True when the scheduler has no job left that is not completed.
    bool idle() {
        return run(QStringLiteral("lpstat"), {QStringLiteral("-o")}) && m_lastOutput.trimmed().isEmpty();
    }

    void clearOutput() {
        for (const QString& f : pdfs())
            QFile::remove(f);
    }

    QString lastOutput() const { return m_lastOutput; }

private:
    static void write(const QString& path, const QByteArray& text) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
    }

    bool run(const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        const bool ok =
            p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        m_lastOutput = QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/pcups-XXXXXX")};
    QProcess m_cupsd;
    QString m_lastOutput;
};
