// Start-up: the program reads itself; then the titled application, the main window, the empty
// data module and the event loop.
#include <QApplication>

#include "Data.h"
#include "Main.h"
#include "lwProgram.h"

int main(int argc, char* argv[]) {
    StartProgram();
    QApplication application(argc, argv);
    SetupApplication();
    TfrmMain frmMain;
    TdmData dmData(&application);
    frmMain.show();
    return QApplication::exec();
}
