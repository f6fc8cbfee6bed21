/*
 * Sits in front of the installed user interface and forwards calls to it, first writing the text
 * of errors, messages and questions to standard error. The constructor puts this object in place
 * and the destructor restores the previous one, which must therefore live longer; nested echoes
 * must end in reverse order.
 */
#include "printing/stderrecho.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
void echo(const QString& message) {
    const QByteArray line =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    // Flushed at once, so the line is out before the forwarded call opens a dialog that may wait.
    std::fflush(stderr);
}
} // namespace

// The previous interface is fetched before install replaces it; afterwards the forwarding would
// lead back here.
StderrEcho::StderrEcho()
    : m_shown(UserInterface::instance()) {
    UserInterface::install(this);
}

StderrEcho::~StderrEcho() {
    UserInterface::install(&m_shown);
}

void StderrEcho::showError(const QString& message) {
    echo(message);
    m_shown.showError(message);
}

void StderrEcho::showMessage(const QString& message) {
    echo(message);
    m_shown.showMessage(message);
}

void StderrEcho::showErrorBox(const QString& message) {
    echo(message);
    m_shown.showErrorBox(message);
}

UserInterface::Answer StderrEcho::askYesNoCancel(const QString& message) {
    echo(message);
    return m_shown.askYesNoCancel(message);
}

// Input and file dialogs are passed on without an echo.
bool StderrEcho::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    return m_shown.inputQuery(caption, prompt, value);
}

UserInterface::FileChoice StderrEcho::openFile(const QString& title, const QString& filter,
                                               const FileChoice& initial) {
    return m_shown.openFile(title, filter, initial);
}

UserInterface::FileChoice StderrEcho::openAnyFile(const QString& title, const QString& filter) {
    return m_shown.openAnyFile(title, filter);
}

UserInterface::FileChoice StderrEcho::saveFile(const QString& title, const QString& filter,
                                               const QString& initialName) {
    return m_shown.saveFile(title, filter, initialName);
}
