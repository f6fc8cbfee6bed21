#pragma once
// A window's named part for tests and benchmarks: the main window keeps its components and
// commands private, so outside code finds a component by its object name (the window
// design's name) and a command through TfmMain::command.

#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T> T* part(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("the window has no part \"%s\" of that type", name);
    return found;
}
