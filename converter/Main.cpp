/*
 * Builds the fixed-size window and runs the conversion from its button. SetupApplication sets the
 * display name and icon, which FormCreate later copies to the window, so it has to run before a
 * TfrmMain is constructed. Both the button and the Enter shortcuts end in btnConvertFilesClick,
 * which drives a TlwSorvelt file by file on the GUI thread. Failures reach the user through
 * ShowError, either one box per file or one for an exception that ends the run.
 */
#include "Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <exception>

#include "lwFileConversion.h"
#include "lwProgram.h"
#include "platform/lwPlatform.h"

namespace {

constexpr int kClientWidth = 393;
constexpr int kClientHeight = 73;

// Decodes UTF-8 whatever the locale is; the explicit length keeps embedded NULs, and invalid bytes
// become replacement characters.
QString FromLocal(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Sets the wait cursor for as long as it lives, however the scope is left.
class WaitCursor {
  public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time on destruction and pop a cursor it never set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    // Paths and messages are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Modal: the caller, including the conversion loop, goes on only after the box is closed.
    box.exec();
}

}  // namespace

void SetupApplication() {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ledgerwell\u00AE Sorvelt"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 128}) {
        icon.addFile(QStringLiteral(":/MAINICON/mainicon-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
}

// Needs a live QApplication at the first call, since the font database depends on it.
QFont WindowFont() {
    // Worked out once: the bundled Tahoma is registered only when the system lists none.
    static const QFont font = [] {
        const QString tahoma = QStringLiteral("Tahoma");
        if (!QFontDatabase::families().contains(tahoma)) {
            QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
        }
        // Asked again because registering the file may have failed; the list, not the return
        // value, decides between Tahoma and the fallback.
        if (QFontDatabase::families().contains(tahoma)) {
            return QFont(tahoma, 8);
        }
        QFont sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        sans.setPointSize(8);
        return sans;
    }();
    return font;
}

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), avMain(RunningProgram().VersionInfo) {
    setObjectName(QStringLiteral("frmMain"));
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);

    chkDeleteFiles =
        new QCheckBox(QStringLiteral("Delete files that are successfully converted"), this);
    chkDeleteFiles->setObjectName(QStringLiteral("chkDeleteFiles"));
    chkDeleteFiles->setGeometry(15, 17, 250, chkDeleteFiles->sizeHint().height());
    // The edit-style default gives the check box its own font, not the window's.
    chkDeleteFiles->setFont(WindowFont());

    btnConvertFiles = new QPushButton(QStringLiteral("Convert files"), this);
    btnConvertFiles->setObjectName(QStringLiteral("btnConvertFiles"));
    btnConvertFiles->setGeometry(300, 15, 75, 25);
    btnConvertFiles->setDefault(true);
    connect(btnConvertFiles, &QPushButton::clicked, this, &TfrmMain::btnConvertFilesClick);
    // A plain window has no default-button handling of its own: Enter presses the button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Going through click() rather than the slot means a disabled button also ignores the
        // keys.
        connect(shortcut, &QShortcut::activated, btnConvertFiles, &QPushButton::click);
    }

    sbMain = new QStatusBar(this);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setSizeGripEnabled(false);
    // 53 + 20 = 73, so the bar ends exactly at the window's lower edge.
    sbMain->setGeometry(0, 53, kClientWidth, 20);
    // A width of 0 marks the panel that stretches; it gets what the others leave, at most 393 -
    // 175 - 125 = 93 pixels.
    const int widths[] = {175, 125, 0};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(sbMain);
        panels_[i]->setObjectName(QStringLiteral("sbMainPanel%1").arg(i));
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (widths[i] > 0) {
            panels_[i]->setFixedWidth(widths[i]);
            sbMain->addWidget(panels_[i]);
        } else {
            sbMain->addWidget(panels_[i], 1);
        }
    }
    panels_[1]->setAlignment(Qt::AlignCenter);

    setTabOrder(chkDeleteFiles, btnConvertFiles);
    chkDeleteFiles->setFocus();

    // With an available area of 1920 x 1040 at the origin, the centres are (959, 519) and (196,
    // 36), so the window moves to (763, 483). Without a screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Comes last because it writes into the panels created above.
    FormCreate();
}

// Nothing to delete by hand: the window is the parent of its components, and sbMain of the labels.
TfrmMain::~TfrmMain() = default;

// The index must be 0 to 2; it is not checked here.
QLabel* TfrmMain::StatusPanel(int index) const {
    return panels_[index];
}

void TfrmMain::FormCreate() {
    setWindowTitle(QGuiApplication::applicationDisplayName());
    setWindowIcon(QApplication::windowIcon());
    // When the version block lacks a value, only the prefix is shown.
    panels_[0]->setText(QStringLiteral("Copyright ") + FromLocal(avMain.LegalCopyright()));
    panels_[1]->setText(QStringLiteral("Version ") + FromLocal(avMain.FileVersion()));
}

// A file that fails to convert is reported and the loop moves on, whereas an exception abandons
// the rest. If the scan returns false, the click ends without a message.
void TfrmMain::btnConvertFilesClick() {
    QString failure;
    {
        const WaitCursor wait;
        try {
            // Local to the click, so the file list and last error do not carry over to the next
            // one.
            TlwSorvelt driver;
            driver.RegisterConverters();
            if (driver.ScanInputFolder()) {
                const int count = driver.FileCount();
                for (int i = 0; i < count; ++i) {
                    const std::string path = driver.InputFiles(i);
                    std::string written;
                    if (driver.ConvertFile(path, written)) {
                        // Reached only after ConvertFile returned true, so a failed file keeps its
                        // source. The box is read anew for each file.
                        if (chkDeleteFiles->isChecked()) {
                            lwplatform::DeleteFile(path);
                        }
                    } else {
                        ShowError(this, FromLocal(path) +
                                            QStringLiteral("\n\nKonverteringen misslyckades !"
                                                           "\n\nFelmeddelande:\n\n") +
                                            FromLocal(driver.LastError()));
                    }
                }
            }
        } catch (const std::exception& e) {
            // The remaining files are not converted; the error is shown once the cursor is back.
            failure = FromLocal(ExceptionMessage(e));
        }
    }
    if (!failure.isEmpty()) {
        ShowError(this, failure);
    }
}
