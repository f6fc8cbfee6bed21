#include "core/userinterface.h"

#include <QDebug>

namespace {
UserInterface* g_installed = nullptr;

// Used until the shell installs its own: reports to the log, answers Cancel.
class LogOnlyInterface final : public UserInterface {
public:
    void showError(const QString& m) override { qWarning().noquote() << "error:" << m; }
    void showMessage(const QString& m) override { qInfo().noquote() << m; }
    void showErrorBox(const QString& m) override { qWarning().noquote() << "error:" << m; }
    // Questions and dialogs are answered as if the user had cancelled, so code asking before it
    // discards or overwrites something does not go ahead.
    Answer askYesNoCancel(const QString&) override { return Answer::Cancel; }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    FileChoice openFile(const QString&, const QString&, const FileChoice&) override { return {}; }
    FileChoice openAnyFile(const QString&, const QString&) override { return {}; }
    FileChoice saveFile(const QString&, const QString&, const QString&) override { return {}; }
};
} // namespace

UserInterface& UserInterface::instance() {
    static LogOnlyInterface fallback;
    return g_installed ? *g_installed : fallback;
}

// The pointer is kept as it is, so the object must outlive its use here. Passing null brings the
// logging fallback back.
void UserInterface::install(UserInterface* ui) {
    g_installed = ui;
}
