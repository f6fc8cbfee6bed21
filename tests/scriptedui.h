#pragma once
// A UserInterface for tests: records every text shown and answers from a script.

#include "core/userinterface.h"

#include <QList>
#include <QStringList>

class ScriptedUi : public UserInterface {
public:
    ScriptedUi() { UserInterface::install(this); }
    ~ScriptedUi() override { UserInterface::install(nullptr); }

    QStringList errors;     // showError
    QStringList messages;   // showMessage
    QStringList errorBoxes; // showErrorBox
    QStringList questions;  // askYesNoCancel texts
    QStringList queries;    // inputQuery captions

    QList<Answer> answers;         // next answers to askYesNoCancel (default Cancel)
    QList<QString> inputs;         // next inputQuery results; an absent entry means Cancel
    QList<FileChoice> openChoices; // next openFile results (default: cancelled)
    QList<FileChoice> saveChoices; // next saveFile results (default: cancelled)
    QList<FileChoice> anyFileChoices; // next openAnyFile results (default: cancelled)

    void showError(const QString& m) override { errors << m; }
    void showMessage(const QString& m) override { messages << m; }
    void showErrorBox(const QString& m) override { errorBoxes << m; }
    Answer askYesNoCancel(const QString& m) override {
        questions << m;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    bool inputQuery(const QString& caption, const QString&, QString& value) override {
        queries << caption;
        if (inputs.isEmpty()) return false;
        value = inputs.takeFirst();
        return true;
    }
    FileChoice openFile(const QString&, const QString&, const FileChoice&) override {
        return openChoices.isEmpty() ? FileChoice{} : openChoices.takeFirst();
    }
    FileChoice openAnyFile(const QString&, const QString&) override {
        return anyFileChoices.isEmpty() ? FileChoice{} : anyFileChoices.takeFirst();
    }
    FileChoice saveFile(const QString&, const QString&, const QString&) override {
        return saveChoices.isEmpty() ? FileChoice{} : saveChoices.takeFirst();
    }
    int shownCount() const { return errors.size() + messages.size() + errorBoxes.size(); }
};
