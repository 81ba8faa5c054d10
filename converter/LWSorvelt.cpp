// Start-up: the application titled, the main window, the empty data module, the event loop.
#include <QApplication>

#include "Data.h"
#include "Main.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    SetupApplication();
    TfrmMain frmMain;
    TdmData dmData(&application);
    frmMain.show();
    return QApplication::exec();
}
