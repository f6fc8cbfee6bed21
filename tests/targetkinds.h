#pragma once
// The kinds of target a writer of files meets, made side by side in one folder, with the
// rows of a table over them and a snapshot of the folder that shows what a write changed:
// only the meant files may change, links stay links, FIFOs and folders stay as they were.

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace targetkinds {

using Snapshot = std::map<QString, QString>;

// Creates the targets in `folder`, each regular file holding `old`. Check
// QTest::currentTestFailed() after it.
inline void make(const QString& folder, const QByteArray& old) {
    const QDir dir(folder);
    const auto at = [&](const char* name) {
        return QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
    };
    QVERIFY(writeFileBytes(dir.filePath("file"), old));
    QVERIFY(writeFileBytes(dir.filePath("pair1"), old));
    QCOMPARE(::link(at("pair1").constData(), at("pair2").constData()), 0);
    QCOMPARE(::symlink("file", at("link").constData()), 0);
    QVERIFY(dir.mkdir("sub"));
    QCOMPARE(::symlink("sub/made", at("dangling").constData()), 0);
    QCOMPARE(::mkfifo(at("fifo").constData(), 0600), 0);
    QCOMPARE(::symlink("fifo", at("fifolink").constData()), 0);
    QVERIFY(dir.mkdir("folder"));
    QCOMPARE(::symlink("folder", at("folderlink").constData()), 0);
}

// Columns: "name" (the path given to the writer, in the folder), "meant" (the files that
// must hold the new content; empty when the write is refused) and "reason" (the system's
// text of a refusal).
inline void addRows() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("meant");
    QTest::addColumn<QString>("reason");
    QTest::newRow("regular") << "file" << QStringList{"file"} << "";
    QTest::newRow("new file") << "absent" << QStringList{"absent"} << "";
    QTest::newRow("symlink to regular") << "link" << QStringList{"file"} << "";
    QTest::newRow("dangling symlink") << "dangling" << QStringList{"sub/made"} << "";
    QTest::newRow("one of two hard links") << "pair1" << QStringList{"pair1", "pair2"} << "";
    QTest::newRow("FIFO") << "fifo" << QStringList{} << "Not a regular file";
    QTest::newRow("symlink to FIFO") << "fifolink" << QStringList{} << "Not a regular file";
    QTest::newRow("folder") << "folder" << QStringList{} << "Is a directory";
    QTest::newRow("symlink to folder") << "folderlink" << QStringList{} << "Is a directory";
}

// Every entry under `folder`: type and mode, link target or content and link count.
inline Snapshot snapshot(const QString& folder) {
    Snapshot entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
        QString line = QString::number(info.st_mode, 8) + u' ';
        if (S_ISLNK(info.st_mode))
            line += QStringLiteral("-> ") + QFile::symLinkTarget(path);
        else if (S_ISREG(info.st_mode))
            line +=
                QString::fromLatin1(fileBytes(path).toHex()) + QStringLiteral(" links %1").arg(info.st_nlink);
        entries[QDir(folder).relativeFilePath(path)] = line;
    }
    return entries;
}

// The snapshot as text without the named entries.
inline QString describe(Snapshot entries, const QStringList& except = {}) {
    for (const QString& name : except)
        entries.erase(name);
    QString text;
    for (const auto& [name, line] : entries)
        text += name + QStringLiteral(": ") + line + u'\n';
    return text;
}

// Whether two paths are the same file (the hard links of a pair after an in-place write).
inline bool sameFile(const QString& a, const QString& b) {
    struct stat first {
    }, second{};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Fills the file system of `folder` to the last byte, so the next write that needs a
// block fails with ENOSPC.
inline bool fillDisk(const QString& folder) {
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    return true;
}

} // namespace targetkinds
