// The converter's one window: a check box, the "Convert files" button and a status bar.
#pragma once

#include <QWidget>

#include "avVerInfo.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;

class TfrmMain : public QWidget {
    Q_OBJECT

  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The window's components, by the names the program gives them.
    QStatusBar* sbMain = nullptr;
    QPushButton* btnConvertFiles = nullptr;
    QCheckBox* chkDeleteFiles = nullptr;
    // The version block as start-up read it, so the status bar and every document agree.
    const TavVerInfo& avMain;

    // The status bar's three text panels.
    QLabel* StatusPanel(int index) const;

  public Q_SLOTS:
    void btnConvertFilesClick();

  private:
    void FormCreate();
    QLabel* panels_[3] = {};
};

// What start-up gives the application before its window exists: the title
// "Ledgerwell® Sorvelt" and the program's icon MAINICON.
void SetupApplication();

// The font of the window and its edit controls: Tahoma 8 pt where the machine has it (the
// bundled copy is registered when the system lists none), else the system's sans font.
QFont WindowFont();
