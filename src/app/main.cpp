#include "app/qtuserinterface.h"
#include "app/umain.h"
#include "core/filename.h"
#include "core/privatefolder.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetApplicationTitle();
    // What a crashed run left in the private folder (save temporaries, dump files) goes.
    files::cleanUpAfterEarlierRuns();
    QtUserInterface ui;
    UserInterface::install(&ui);

    TfmMainOptions options;
    // The raw bytes: arguments() has already replaced what is not UTF-8.
    options.arguments = files::commandLine(argc, argv);
    int result = 0;
    {
        TfmMain fmMain(std::move(options));
        fmMain.show();
        result = app.exec();
    }
    UserInterface::install(nullptr);
    return result;
}
