#pragma once
// For an unattended run: every message shown is also written to standard error, so the log
// of a script says why a print did not happen. Installed for its lifetime.

#include "core/userinterface.h"

class StderrEcho final : public UserInterface {
public:
    StderrEcho();
    ~StderrEcho() override;

    void showError(const QString& message) override;
    void showMessage(const QString& message) override;
    void showErrorBox(const QString& message) override;
    Answer askYesNoCancel(const QString& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    FileChoice openFile(const QString& title, const QString& filter, const FileChoice& initial) override;
    FileChoice openAnyFile(const QString& title, const QString& filter) override;
    FileChoice saveFile(const QString& title, const QString& filter, const QString& initialName) override;

private:
    UserInterface& m_shown;
};
