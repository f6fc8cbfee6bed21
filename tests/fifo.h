#pragma once
// A FIFO in a temporary folder with its writing end open, for the port reader's tests.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Fifo {
    QTemporaryDir dir;
    QString path;
    int writeFd = -1;
    Fifo() {
        path = dir.filePath(QStringLiteral("line"));
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            writeFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
    }
    ~Fifo() {
        if (writeFd >= 0) ::close(writeFd);
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
};
