/*
 * Drives the converter's main window as a user would: profiles are put into a Files folder beside
 * the test executable, the button is clicked, and the documents in Data, the profiles left in
 * Files and the message boxes are checked. Each test gets new folders and a new window. A click
 * returns only after its boxes are closed, so a BoxCloser must exist before a click that may fail.
 * Two failures are forced from outside: a folder flush through a replaced fsync, and exhausted
 * memory through a test helper.
 */
#include "Main.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "lwVersionSettings.h"

namespace {

// Atomic, so that fsync may read it from whichever thread flushes. It must be set only around the
// click under test, because it affects the whole process.
std::atomic<bool> gFolderFlushFails{false};

}  // namespace

// Stands in for the C library's: while gFolderFlushFails is set, flushing a folder fails as a
// failing disk would.
extern "C" int fsync(int fd) {
    struct stat st {};
    // Flushes of ordinary files still go through, so the document itself is written and only the
    // later step on its folder fails.
    if (gFolderFlushFails && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    // Goes straight to the kernel, since a call to fsync here would end up in this function again.
    // syscall() sets errno on failure like the original.
    return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

// A small profile that converts successfully. Its local_host_name value is what the tests look for
// as ComputerName in the document.
const char* const kProfile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>"
    "<key>_dataType</key><string>SPSoftwareDataType</string><key>_items</key><array><dict>"
    "<key>local_host_name</key><string>host</string></dict></array></dict></array></plist>\n";

// kProfile for another machine.
std::string WithHostName(const std::string& name) {
    std::string profile = kProfile;
    // The search includes the angle brackets because "host" also occurs in the key
    // local_host_name. Adding 1 steps over the ">", and the 4 characters replaced are "host"
    // itself.
    return profile.replace(profile.find(">host<") + 1, 4, name);
}

// Closes every message box that opens while it lives, noting its text and the cursor shown
// while it was open.
class BoxCloser {
  public:
    // A modal box runs its own event loop inside the click, and the timer keeps firing there. That
    // is how a box can be closed while the test is still waiting for click() to return.
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Most ticks find no box open, or a modal widget of another kind, and do nothing.
            if (box == nullptr) {
                return;
            }
            // Everything is noted before the button is pressed, as the box is on its way out
            // afterwards. The lists grow together, so one index means the same box in all of them.
            texts.append(box->text());
            formats.append(box->textFormat());
            icons.append(box->icon());
            buttons.append(box->buttons().size());
            const QCursor* cursor = QApplication::overrideCursor();
            // No override cursor counts as the ordinary arrow.
            cursors.append(cursor ? cursor->shape() : Qt::ArrowCursor);
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(10);
    }
    QStringList texts;
    QList<Qt::TextFormat> formats;
    QList<QMessageBox::Icon> icons;
    QList<qsizetype> buttons;
    QList<Qt::CursorShape> cursors;

  private:
    // Declared last and so destroyed first, which stops the ticks before the lists they write to
    // are gone.
    QTimer timer_;
};

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, which runs once at the start,
// and init and cleanup, which run around every test. A failed QVERIFY or QCOMPARE returns from its
// slot at once, but cleanup still follows.
class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<lwtest::ScratchFolder> files;
    std::unique_ptr<lwtest::ScratchFolder> data;

    // Writes a valid profile unless other bytes are given. The name decides the outcome too: a
    // .txt file is refused whatever it contains.
    void Put(const std::string& name, const char* bytes = kProfile) {
        lwtest::WriteFile(*files / name, bytes);
    }

  private Q_SLOTS:
    void initTestCase() { SetupApplication(); }

    void init() {
        files = std::make_unique<lwtest::ScratchFolder>(lwtest::ExecutableFolder(), "Files");
        data = std::make_unique<lwtest::ScratchFolder>(lwtest::ExecutableFolder(), "Data");
        window = std::make_unique<TfrmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first, while the folders it works with are still there.
    void cleanup() {
        window.reset();
        files.reset();
        data.reset();
    }

    void windowLayoutAndStatusTexts() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Ledgerwell\u00AE Sorvelt"));
        QCOMPARE(window->size(), QSize(393, 73));
        QCOMPARE(window->btnConvertFiles->geometry(), QRect(300, 15, 75, 25));
        QCOMPARE(window->btnConvertFiles->text(), QStringLiteral("Convert files"));
        QVERIFY(window->btnConvertFiles->isDefault());
        QCOMPARE(window->chkDeleteFiles->pos(), QPoint(15, 17));
        QCOMPARE(window->chkDeleteFiles->width(), 250);
        QCOMPARE(window->chkDeleteFiles->text(),
                 QStringLiteral("Delete files that are successfully converted"));
        QVERIFY(!window->chkDeleteFiles->isChecked());
        QCOMPARE(QApplication::focusWidget(), window->chkDeleteFiles);
        QCOMPARE(window->chkDeleteFiles->nextInFocusChain(), window->btnConvertFiles);
        // The bar ends exactly at the lower edge of the window: 53 + 20 = 73.
        QCOMPARE(window->sbMain->geometry(), QRect(0, 53, 393, 20));
        QCOMPARE(window->StatusPanel(0)->width(), 175);
        QCOMPARE(window->StatusPanel(1)->width(), 125);
        QVERIFY(window->StatusPanel(1)->alignment() & Qt::AlignHCenter);
        QCOMPARE(window->StatusPanel(0)->text(),
                 QStringLiteral("Copyright ") + QString::fromUtf8(LW_VERSION_LEGALCOPYRIGHT));
        QCOMPARE(window->StatusPanel(1)->text(),
                 QStringLiteral("Version ") + QString::fromUtf8(LW_VERSION_FILEVERSION));
        QCOMPARE(window->StatusPanel(2)->text(), QString());
        // The family is checked only where this font file is installed, as Qt falls back to
        // another font when the one asked for is missing. The point size is checked everywhere.
        if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
            QCOMPARE(QFontInfo(window->font()).family(), QStringLiteral("Tahoma"));
            QCOMPARE(QFontInfo(window->chkDeleteFiles->font()).family(), QStringLiteral("Tahoma"));
        }
        QCOMPARE(window->font().pointSize(), 8);
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->windowIcon().availableSizes().size(), 5);
    }

    // The upper-case extension of b.SPX is accepted like the lower-case one, and the failing c.txt
    // does not stop the other two from being converted.
    void convertsInOrderAndReportsUnknownTypes() {
        Put("b.SPX");
        Put("A.spx");
        Put("c.txt");
        BoxCloser boxes;
        QTest::mouseClick(window->btnConvertFiles, Qt::LeftButton);

        QCOMPARE(boxes.texts.size(), 1);
        const QString text = boxes.texts.first();
        // The box text starts with the full path, then comes a fixed Swedish line, and the reason
        // is last. The other tests rely on this, matching the start for the file and the end for
        // the reason.
        QVERIFY2(text.startsWith(QString::fromStdString(*files / "c.txt") + QStringLiteral("\n\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n\nKonverteringen misslyckades !\n\n")));
        QVERIFY(text.endsWith(QStringLiteral("\n\nFelmeddelande:\n\nUnknown file type.")));
        QCOMPARE(boxes.icons.first(), QMessageBox::Critical);
        QCOMPARE(boxes.buttons.first(), 1);
        // The wait cursor stays on while the box is open, and the next check shows that it is gone
        // when the run ends.
        QCOMPARE(boxes.cursors.first(), Qt::WaitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QVERIFY(lwtest::FileExists(*data / "A.lwinv"));
        QVERIFY(lwtest::FileExists(*data / "b.lwinv"));
        QVERIFY(lwtest::FileExists(*files / "A.spx"));  // not ticked: nothing deleted
        QVERIFY(lwtest::FileExists(*files / "b.SPX"));
    }

    // The files are created in another order than they are shown. Refused types and a broken
    // profile are reported in one sequence, not grouped by kind of failure.
    void failuresAreShownInListingOrder() {
        Put("<b>c.txt");  // shown as it is, not as markup
        Put("b.txt");
        Put("A.txt");
        Put("broken.SPX", "not a profile");
        BoxCloser boxes;
        window->btnConvertFiles->click();
        QCOMPARE(boxes.texts.size(), 4);
        QVERIFY(boxes.texts[0].startsWith(QString::fromStdString(*files / "<b>c.txt")));
        QVERIFY(boxes.texts[1].startsWith(QString::fromStdString(*files / "A.txt")));
        QVERIFY(boxes.texts[2].startsWith(QString::fromStdString(*files / "b.txt")));
        QVERIFY(boxes.texts[3].startsWith(QString::fromStdString(*files / "broken.SPX")));
        // The extension is a known one, so this failure has to come from reading the content.
        QVERIFY(!boxes.texts[3].endsWith(QStringLiteral("Unknown file type.")));
        for (const Qt::TextFormat format : boxes.formats) {
            QCOMPARE(format, Qt::PlainText);
        }
        QVERIFY(lwtest::FileExists(*files / "broken.SPX"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Three outcomes with deletion ticked: a converted profile goes, a read-only one is converted
    // but stays, and one whose XML is never closed fails and stays.
    void deletesConvertedFilesOnlyWhenTicked() {
        Put("good.SPX");
        Put("readonly.SPX");
        Put("bad.SPX", "<plist>");
        chmod((*files / "readonly.SPX").c_str(), 0444);
        window->chkDeleteFiles->click();
        QVERIFY(window->chkDeleteFiles->isChecked());

        BoxCloser boxes;
        window->btnConvertFiles->click();
        QCOMPARE(boxes.texts.size(), 1);  // bad.SPX only; the read-only file stays silently
        QVERIFY(boxes.texts.first().startsWith(QString::fromStdString(*files / "bad.SPX")));
        QVERIFY(!lwtest::FileExists(*files / "good.SPX"));
        QVERIFY(lwtest::FileExists(*files / "readonly.SPX"));
        QVERIFY(lwtest::FileExists(*files / "bad.SPX"));
        QVERIFY(lwtest::FileExists(*data / "good.lwinv"));
        QVERIFY(lwtest::FileExists(*data / "readonly.lwinv"));
    }

    // One machine's inventory must not be replaced by another's, nor its profile deleted.
    void profilesSharingADocumentKeepTheSecond() {
        const std::string second = WithHostName("other");
        // Both names lead to mac.lwinv, since the extension is replaced. mac.SPX comes first and
        // wins; mac.spx must be reported, left byte for byte as it was, and leave the first
        // machine's "host" in the document.
        Put("mac.SPX");
        Put("mac.spx", second.c_str());
        window->chkDeleteFiles->click();

        BoxCloser boxes;
        window->btnConvertFiles->click();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith(QString::fromStdString(*files / "mac.spx")));
        QVERIFY2(boxes.texts.first().endsWith(QString::fromStdString(
                     "Document \"" + *data / "mac.lwinv" +
                     "\" was already written in this run from \"" + *files / "mac.SPX" + "\".")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(!lwtest::FileExists(*files / "mac.SPX"));
        QCOMPARE(lwtest::ReadFile(*files / "mac.spx"), second);
        const std::string document = lwtest::ReadFile(*data / "mac.lwinv");
        QVERIFY(document.find("<ComputerName>host</ComputerName>") != std::string::npos);
    }

    // A document reached through a link is the file it points to: a later profile must not
    // replace what an earlier one wrote there.
    void aLinkToAnEarlierDocumentKeepsTheLaterProfile() {
        const std::string second = WithHostName("other");
        Put("a.spx", second.c_str());
        Put("b.spx");
        // A document that was there before the run may be replaced. Only one written during this
        // run is protected, which is why a.spx succeeds here.
        lwtest::WriteFile(*data / "b.lwinv", "an earlier run's");
        // The link target is relative, so it resolves inside Data. Writing a.lwinv therefore
        // changes b.lwinv, and b.spx later finds its document taken by a.spx.
        std::filesystem::create_symlink("b.lwinv", *data / "a.lwinv");
        window->chkDeleteFiles->click();

        BoxCloser boxes;
        window->btnConvertFiles->click();
        QCOMPARE(boxes.texts.size(), 1);
        const QString text = boxes.texts.first();
        QVERIFY2(text.startsWith(QString::fromStdString(*files / "b.spx")), qPrintable(text));
        QVERIFY2(text.endsWith(QString::fromStdString("Document \"" + *data / "b.lwinv" +
                                                      "\" was already written in this run from \"" +
                                                      *files / "a.spx" + "\".")),
                 qPrintable(text));
        QVERIFY(!lwtest::FileExists(*files / "a.spx"));
        QVERIFY(lwtest::FileExists(*files / "b.spx"));
        // The content is that of a.spx, written through the link.
        const std::string document = lwtest::ReadFile(*data / "b.lwinv");
        QVERIFY(document.find("<ComputerName>other</ComputerName>") != std::string::npos);
    }

    // Where the file system keeps the names apart, so are the documents.
    void namesDifferingInCaseAreTwoDocuments() {
        const std::string second = WithHostName("other");
        Put("Mac.spx");
        Put("mac.spx", second.c_str());
        window->chkDeleteFiles->click();

        BoxCloser boxes;
        window->btnConvertFiles->click();
        // Gives the closer's 10 ms timer a few more ticks, so a box that opened late would still
        // be counted.
        QTest::qWait(30);
        QCOMPARE(boxes.texts.size(), 0);
        QVERIFY(lwtest::ReadFile(*data / "Mac.lwinv").find("<ComputerName>host<") !=
                std::string::npos);
        QVERIFY(lwtest::ReadFile(*data / "mac.lwinv").find("<ComputerName>other<") !=
                std::string::npos);
        QVERIFY(!lwtest::FileExists(*files / "Mac.spx"));
        QVERIFY(!lwtest::FileExists(*files / "mac.spx"));
    }

    // The document is in place, and the box must not say that nothing was written; the
    // profile stays, as the document may not survive a power cut.
    void aFailedFolderFlushSaysTheDocumentWasWritten() {
        Put("good.spx");
        window->chkDeleteFiles->click();

        BoxCloser boxes;
        gFolderFlushFails = true;
        window->btnConvertFiles->click();
        // Reset before the first check, because a failing check leaves the function and would keep
        // the flag set for the tests after it.
        gFolderFlushFails = false;
        QCOMPARE(boxes.texts.size(), 1);
        // The ending is the system's text for the EIO that the replaced fsync sets.
        QVERIFY2(boxes.texts.first().endsWith(QString::fromStdString(
                     "File \"" + *data / "good.lwinv" +
                     "\" was written, but its folder could not be flushed to disk: "
                     "Input/output error")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(lwtest::ReadFile(*data / "good.lwinv").find("<ComputerName>host<") !=
                std::string::npos);
        QVERIFY(lwtest::FileExists(*files / "good.spx"));
    }

    void exhaustedMemoryFailsTheFileAndKeepsIt() {
        Put("big.spx");
        window->chkDeleteFiles->click();

        BoxCloser boxes;
        {
            // The inner block limits the failure to the click; the checks and the later tests run
            // with memory available again.
            const lwtest::XmlAllocationFailure failure(0);
            window->btnConvertFiles->click();
        }
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().endsWith(QStringLiteral("\n\nOut of memory.")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(lwtest::FileExists(*files / "big.spx"));
        // The failure comes before any document is created, and the ticked box must not cost the
        // user the profile.
        QVERIFY(!lwtest::FileExists(*data / "big.lwinv"));
    }

    // Neither an empty folder nor a missing one is an error. Resetting files early is harmless, as
    // cleanup then resets an empty pointer.
    void noFilesShowsNothing() {
        BoxCloser boxes;
        window->btnConvertFiles->click();  // empty Files
        files.reset();
        window->btnConvertFiles->click();  // no Files at all
        QTest::qWait(30);
        QCOMPARE(boxes.texts.size(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // With the focus on the check box, Return must reach the default button; with the focus on the
    // button, Enter presses it directly. x.txt is refused and stays in Files, so each press adds
    // one box.
    void enterPressesConvertFiles() {
        Put("x.txt");
        BoxCloser boxes;
        QVERIFY(window->chkDeleteFiles->hasFocus());
        QTest::keyClick(window.get(), Qt::Key_Return);
        QCOMPARE(boxes.texts.size(), 1);
        window->btnConvertFiles->setFocus();
        QTest::keyClick(window->btnConvertFiles, Qt::Key_Enter);
        QCOMPARE(boxes.texts.size(), 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class has Q_OBJECT inside a
// source file, so its generated code is included after it.
QTEST_MAIN(MainWindowTest)
#include "Main_test.moc"
