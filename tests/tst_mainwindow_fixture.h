/*
 * Builds a main window whose settings, bookmarks and journal lie in a temporary folder, and gives
 * tests short ways to fill its two documents and read its panels. create() has to run first, since
 * the documents, panels and commands are reached through the window it makes; the file names are
 * available earlier. A test that runs no event loop calls idle() after a change to get the
 * refresh.
 */
#pragma once
// A real main window for tests: scripted user interface, settings and bookmark files in a
// private temporary folder.

#include "app/statusbar.h"
#include "app/umain.h"
#include "document/searchcommands.h"
#include "hexview/widget/hexeditor.h"
#include "scriptedui.h"
#include "windowparts.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct MainWindowFixture {
    ScriptedUi ui;
    QTemporaryDir dir;
    // Declared last and therefore destroyed first, while the folder with its files still exists.
    std::unique_ptr<TfmMain> window;

    QString settingsFile() const { return dir.filePath(QStringLiteral("analyzer.xml")); }
    QString bookmarkFile() const { return dir.filePath(QStringLiteral("analyzer.ini")); }

    TfmMain& create(const QStringList& arguments = {}, TfmMainSeams seams = {}) {
        TfmMainOptions options;
        options.arguments = arguments;
        options.settingsFileName = settingsFile();
        options.bookmarkFileName = bookmarkFile();
        options.journalFolder = dir.filePath(QStringLiteral("journal"));
        options.seams = std::move(seams);
        window = std::make_unique<TfmMain>(std::move(options));
        return *window;
    }

    // One idle pass, as the event loop would run it.
    void idle() { window->applicationIdle(); }

    HexDocument& incoming() { return part<THexEditorEx>(*window, "HexEditorEx1")->document(); }
    HexDocument& outgoing() { return part<THexEditorEx>(*window, "outhex")->document(); }
    QString panel(int index) const { return part<TStatusBar>(*window, "StatusBar1")->panelText(index); }

    // Null when no action in the list has this name.
    QAction* command(const QString& name) const {
        for (QAction* action : window->ActionList1)
            if (action->objectName() == name) return action;
        return nullptr;
    }

    // Counts up from first and wraps at 256: 3 bytes from 'a' are abc, and 300 bytes from 0 end
    // with 0x2b.
    void append(HexDocument& document, int count, char first = 0) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes.append(char(first + i));
        document.appendBytes(bytes.constData(), bytes.size());
    }

    bool showActive() {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowExposed(window.get()) && QTest::qWaitForWindowActive(window.get());
    }
};
