#pragma once
// Small helpers shared by the tests.

#include "core/exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

// The message of the error an action raises; empty when it raises none.
inline QString refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
