#include "app/qtuserinterface.h"
#include "app/umain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetApplicationTitle();
    QtUserInterface ui;
    UserInterface::install(&ui);

    TfmMainOptions options;
    options.arguments = QCoreApplication::arguments().mid(1);
    int result = 0;
    {
        TfmMain fmMain(std::move(options));
        fmMain.show();
        result = app.exec();
    }
    UserInterface::install(nullptr);
    return result;
}
