// What the configuration window does: showing the settings file, switching delivery, saving,
// and what the user sees when loading or saving fails.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "../FileSizeLimit.h"
#include "../Watchdog.h"
#include "App.h"
#include "GuiTestSupport.h"
#include "framework/Application.h"
#include "winMain.h"

using namespace Qt::StringLiterals;

namespace {

// The cast is unchecked, so the field's Widget() must be a QLineEdit.
QLineEdit* Edit(const lwfw::TextField& field) {
    return static_cast<QLineEdit*>(field.Widget());
}

// On the button's indicator: a radio button takes clicks on its indicator and caption only.
void Click(const lwfw::Control& control) {
    QWidget* widget = control.Widget();
    // The point lies 8 pixels in from the left edge at half height, so (8, 10) on a widget 20
    // high. Push buttons are clicked here as well; for them a point inside the frame is enough.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Replaces the field's text as the user does: select everything, then type.
void Type(const lwfw::TextField& field, const QString& text) {
    QLineEdit* edit = Edit(field);
    // The QVERIFY and QCOMPARE in this helper return from the helper only: the failure is
    // recorded, but the calling test runs on.
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Delete is needed for an empty `text`: keyClicks then sends nothing, and the selection alone
    // would leave the old text in place.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

// The function winMain() hides the class of the same name, so the type has to be written `class
// winMain` throughout. The load runs inside the call, so a test must write its settings file
// before coming here.
class winMain& OpenActive() {
    class winMain& window = winMain();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks need this wait. A timeout only warns, since many tests do not look at the focus.
    if (!QTest::qWaitForWindowActive(window.Widget())) {
        qWarning("the window did not become active");
    }
    return window;
}

// Reads the file anew at each call and compares content, not bytes, so layout and escaping may
// differ. A missing or empty file gives a single "parse error" entry, which equals no Expected()
// list.
cfgtest::Written Saved() {
    return cfgtest::ParseSettings(cfgtest::ReadSettings());
}

// Names the temporary files a save may leave behind. The pattern starts with a dot, so
// LWClient.xml itself does not match, and without QDir::Hidden such names would not be listed.
QStringList Leftovers() {
    return QDir(lwfw::ProgramFolder())
        .entryList({u".LWClient.xml*"_s}, QDir::Files | QDir::Hidden | QDir::System);
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission bits: 0100444 becomes 0444. A failed
    // stat gives 0, the same value as mode 0000.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void SetMode(const QString& path, mode_t mode) {
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0) {
        // Ends the whole program, since a test that ran on with the wrong mode would prove
        // nothing.
        qFatal("cannot change the mode of %s", qPrintable(path));
    }
}

bool IsFifo(const QString& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link put in place of the FIFO is not taken for
    // one.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Name of the environment variable that turns this program into the child; main() looks only at
// whether it is set, not at its value.
constexpr char kSizeLimitedChild[] = "LW_TEST_SIZE_LIMITED_SAVE";
// In bytes. It has to lie above the size of the earlier settings file and below that of the
// document the child tries to save.
constexpr rlim_t kChildFileSizeLimit = 256;
// A child whose load fails waits on a box nobody closes: its alarm ends it after this long.
constexpr unsigned kChildSeconds = 10;

// The child's side of fileSizeLimitFailsTheSave: a fresh process of this program, started with
// SIGXFSZ at its default as a user starts the program, runs the program's own start-up chain.
// Once the window is up, writes are limited and a long URL is saved; the box's text goes to
// stdout. Should the start-up not ignore SIGXFSZ, the signal ends the child.
int RunSizeLimitedSave(int argc, char** argv) {
    ::alarm(kChildSeconds);
    // An ignored signal stays ignored across exec, so the child may have inherited that from
    // whoever started the tests. This has to come before the start-up, or it would undo what the
    // start-up sets.
    std::signal(SIGXFSZ, SIG_DFL);
    lwfw::Runtime runtime(argc, argv);
    RegisterClasses();
    int boxes = 0;
    // Only queued here: the body runs once an event loop turns, after RegisterClasses(). `boxes`
    // is captured by reference and outlives the loop.
    QTimer::singleShot(0, qApp, [&boxes] {
        class winMain& window = winMain();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered. It binds this process alone and regular files alone, so
        // the printf below still gets through the pipe to the parent.
        limit.rlim_cur = kChildFileSizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The URL is 18 + 400 = 418 characters long, which alone exceeds the 256 bytes allowed.
        window.txtDestinationURL().SetText(u"http://lw.example/"_s + QString(400, u'x'));
        // Armed before Push(), because a modal box keeps Push() from returning until something
        // closes it.
        cfgtest::MessageBoxCloser box;
        window.btnSave().Push();
        boxes = box.Count();
        std::printf("%s\n", box.Text().toUtf8().constData());
        std::fflush(stdout);
        window.Close();
    });
    Main();
    Finalise();
    const int status = runtime.Shutdown();
    // Any number of boxes but one gives exit code 3, so a save that went through, or failed
    // silently, is not mistaken for success by the parent.
    return boxes == 1 ? status : 3;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test slot, and around each row where a _data slot
// supplies rows. The tests share one settings file beside the executable, so two runs from the
// same folder at once would disturb each other.
class BehaviourTest : public QObject {
    Q_OBJECT

    std::unique_ptr<cfgtest::UnexpectedBoxGuard> guard_;

  private slots:
    // The guard is new for each test, so its list of closed boxes starts empty. The files are
    // removed here too, as a run that was killed never reached its cleanup().
    void init() {
        guard_ = std::make_unique<cfgtest::UnexpectedBoxGuard>();
        cfgtest::RemoveSettings();
    }
    void cleanup() {
        // Finalise() comes first, while the guard still runs, so a box raised on the way out is
        // closed as well. After it the next winMain() loads the file afresh. EndBoxGuard() comes
        // last and fails the test if the guard had to act.
        Finalise();
        cfgtest::RemoveSettings();
        cfgtest::EndBoxGuard(guard_);
    }

    void openShowsTheFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("webservice");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no file") << QByteArray() << QString() << u"Files"_s << false << true
                                 << u"txtDestinationPath"_s;
        QTest::newRow("webservice")
            << cfgtest::SettingsXml(u"Webservice"_s, u"https://lw.example/ws.asmx"_s, u"/srv"_s)
            << u"https://lw.example/ws.asmx"_s << u"/srv"_s << true << false
            << u"txtDestinationURL"_s;
        // Neither button matches "Ftp", so both flags are false and both fields are expected to be
        // enabled. The empty focus name means that the focus is not checked.
        QTest::newRow("unknown type") << cfgtest::SettingsXml(u"Ftp"_s, u"u"_s, u"p"_s) << u"u"_s
                                      << u"p"_s << false << false << QString();
    }
    void openShowsTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(bool, webservice);
        QFETCH(bool, directory);
        QFETCH(QString, focus);
        // An empty array stands for no file at all, not for an empty one.
        if (!file.isEmpty()) {
            cfgtest::WriteSettings(file);
        }
        class winMain& window = OpenActive();
        QCOMPARE(window.txtDestinationURL().Text(), url);
        QCOMPARE(window.txtDestinationPath().Text(), path);
        QCOMPARE(window.rbDestinationTypeWebservice().Value(), webservice);
        QCOMPARE(window.rbDestinationTypeDirectory().Value(), directory);
        // Setting a button on from code raises its Action, so the chosen delivery's field is
        // the one enabled and focused; with neither chosen both stay as created.
        QCOMPARE(window.txtDestinationURL().Enabled(), !directory);
        // In the webservice row `directory` is false and `webservice` true, so the URL field must
        // be enabled and the path field disabled.
        QCOMPARE(window.txtDestinationPath().Enabled(), !webservice);
        if (!focus.isEmpty()) {
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
        QCOMPARE(cfgtest::ReadSettings(), file);  // Open writes nothing
    }

    void radioButtonsSwitchTheFields() {
        class winMain& window = OpenActive();
        lwfw::TextField& url = window.txtDestinationURL();
        lwfw::TextField& path = window.txtDestinationPath();
        for (int round = 0; round < 2; ++round) {  // choosing it again gives the same state
            // The second round clicks a button that is already on, which must neither turn it off
            // nor change the fields.
            Click(window.rbDestinationTypeWebservice());
            QVERIFY(window.rbDestinationTypeWebservice().Value());
            QVERIFY(!window.rbDestinationTypeDirectory().Value());
            QVERIFY(url.Enabled());
            QVERIFY(!path.Enabled());
            QCOMPARE(QApplication::focusWidget(), url.Widget());
        }
        Click(window.rbDestinationTypeDirectory());
        QVERIFY(!window.rbDestinationTypeWebservice().Value());
        QVERIFY(window.rbDestinationTypeDirectory().Value());
        QVERIFY(path.Enabled());
        QVERIFY(!url.Enabled());
        QCOMPARE(QApplication::focusWidget(), path.Widget());
        QVERIFY(!QFile::exists(cfgtest::SettingsPath()));  // choosing saves nothing
    }

    void saveWithoutChanges_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<cfgtest::Written>("written");
        QTest::newRow("defaults") << QByteArray()
                                  << cfgtest::Expected(u"Directory"_s, QString(), u"Files"_s);
        // With neither button on, Save has no choice to take over, so the type that was loaded
        // must survive.
        QTest::newRow("unknown type written back") << cfgtest::SettingsXml(u"Ftp"_s, u"u"_s, u"p"_s)
                                                   << cfgtest::Expected(u"Ftp"_s, u"u"_s, u"p"_s);
        // The input has neither type nor URL, so "Directory" and an empty URL are filled in, while
        // /x is kept. Command and Other must be gone, and the root must be Settings instead of
        // Config.
        QTest::newRow("command dropped, root renamed")
            << QByteArray(
                   "<Config><Command>ls</Command><DestinationPath>/x</DestinationPath>"
                   "<Other>1</Other></Config>")
            << cfgtest::Expected(u"Directory"_s, QString(), u"/x"_s);
    }
    void saveWithoutChanges() {
        QFETCH(QByteArray, file);
        QFETCH(cfgtest::Written, written);
        if (!file.isEmpty()) {
            cfgtest::WriteSettings(file);
        }
        class winMain& window = OpenActive();
        Click(window.btnSave());
        QCOMPARE(Saved(), written);
        QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);
    }

    void disabledFieldsAreSavedToo() {
        class winMain& window = OpenActive();
        // The path is typed first, while Directory is still chosen: Type() needs an enabled field,
        // and the next click disables this one.
        Type(window.txtDestinationPath(), u"/data/profiles"_s);
        Click(window.rbDestinationTypeWebservice());
        Type(window.txtDestinationURL(), u"http://lw/ws"_s);
        QVERIFY(!window.txtDestinationPath().Enabled());
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Webservice"_s, u"http://lw/ws"_s, u"/data/profiles"_s));

        Click(window.rbDestinationTypeDirectory());
        QVERIFY(!window.txtDestinationURL().Enabled());
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Directory"_s, u"http://lw/ws"_s, u"/data/profiles"_s));

        // A new text in the disabled field, so a Save that skipped it would show.
        window.txtDestinationURL().SetText(u"http://changed/ws"_s);
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Directory"_s, u"http://changed/ws"_s, u"/data/profiles"_s));
    }

    void textsAreSavedAsTheyStand() {
        class winMain& window = OpenActive();
        Type(window.txtDestinationPath(), u"  /p a t h  "_s);
        Click(window.rbDestinationTypeWebservice());
        // The ampersand and the angle brackets must be escaped in the file to come back unchanged
        // from the parser, and the outer blanks must not be trimmed.
        Type(window.txtDestinationURL(), u" not a url & <b> "_s);
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Webservice"_s, u" not a url & <b> "_s, u"  /p a t h  "_s));
    }

    void emptiedFieldsOnTheNextOpen() {
        cfgtest::WriteSettings(cfgtest::SettingsXml(u"Webservice"_s, u"http://a"_s, u"/p"_s));
        {
            class winMain& window = OpenActive();
            Type(window.txtDestinationURL(), QString());
            window.txtDestinationPath().SetText(QString());  // disabled: the user cannot type
            Click(window.btnSave());
            QCOMPARE(Saved(), cfgtest::Expected(u"Webservice"_s, QString(), QString()));
            Click(window.btnClose());
        }
        // Drops the first window, so that the next call loads the file again. The block above
        // keeps its reference from being used past this point.
        Finalise();
        class winMain& reopened = OpenActive();
        QVERIFY(reopened.rbDestinationTypeWebservice().Value());
        QCOMPARE(reopened.txtDestinationURL().Text(), QString());
        // An empty path in the file is read as the default "Files", whereas an empty URL stays
        // empty.
        QCOMPARE(reopened.txtDestinationPath().Text(), u"Files"_s);
    }

    void secondSaveDoesNotReload() {
        class winMain& window = OpenActive();
        Click(window.btnSave());
        cfgtest::WriteSettings(cfgtest::SettingsXml(u"Webservice"_s, u"http://other"_s, u"/o"_s));
        Click(window.btnSave());
        QCOMPARE(Saved(), cfgtest::Expected(u"Directory"_s, QString(), u"Files"_s));
        QVERIFY(!window.Settings->IsDestinationWebservice());
    }

    void closingDropsEdits() {
        const QByteArray file = cfgtest::SettingsXml(u"Directory"_s, QString(), u"/kept"_s);
        cfgtest::WriteSettings(file);
        class winMain& window = OpenActive();
        Type(window.txtDestinationPath(), u"/edited"_s);
        Click(window.btnClose());
        // The window object can still be asked after closing; it is cleanup() that calls
        // Finalise().
        QVERIFY(!window.IsOpen());
        QCOMPARE(cfgtest::ReadSettings(), file);
    }

    void malformedFileStopsOpenAtTheLoad() {
        // The Settings element is never closed, so parsing fails although the type before it is
        // readable; the checks below show that this type is not taken over.
        const QByteArray broken("<Settings><DestinationType>Webservice</DestinationType>");
        cfgtest::WriteSettings(broken);
        // Must exist before winMain(), which returns only after the box raised by the failed load
        // has been closed.
        cfgtest::MessageBoxCloser box;
        class winMain& window = winMain();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(box.Icon(), QMessageBox::Critical);
        QVERIFY2(!box.Text().isEmpty(), "the error's message is shown");

        // The program goes on with the window as it was created.
        QVERIFY(window.IsOpen());
        QVERIFY(window.Widget()->isVisible());
        QVERIFY(!window.rbDestinationTypeWebservice().Value());
        QVERIFY(!window.rbDestinationTypeDirectory().Value());
        QCOMPARE(window.txtDestinationURL().Text(), QString());
        QCOMPARE(window.txtDestinationPath().Text(), QString());
        QVERIFY(window.txtDestinationURL().Enabled());
        QVERIFY(window.txtDestinationPath().Enabled());
        QVERIFY(window.Settings != nullptr);
        QCOMPARE(window.Settings->DestinationType(), u"Directory"_s);
        QCOMPARE(cfgtest::ReadSettings(), broken);

        Click(window.btnSave());  // the defaults' type, the fields' (empty) texts
        // The path is saved empty and not as "Files", because the failed load never filled the
        // fields with the defaults.
        QCOMPARE(Saved(), cfgtest::Expected(u"Directory"_s, QString(), QString()));
    }

    void failedSaveKeepsTheEarlierFile() {
        const QByteArray file = cfgtest::SettingsXml(u"Directory"_s, QString(), u"Files"_s);
        cfgtest::WriteSettings(file);
        class winMain& window = OpenActive();
        Click(window.rbDestinationTypeWebservice());
        Type(window.txtDestinationURL(), u"http://lw/ws"_s);
        // Not what the window had before Save: after a failure it shows the standard pointer.
        window.Widget()->setCursor(Qt::CrossCursor);
        cfgtest::MessageBoxCloser box;
        {
            // The document is far longer than 16 bytes, so writing it fails. The block ends the
            // limit before the later Save, which has to succeed.
            const cfgtest::FileSizeLimit limit(16);
            Click(window.btnSave());
        }
        QCOMPARE(box.Count(), 1);
        QCOMPARE(box.Icon(), QMessageBox::Critical);
        QVERIFY2(box.Text().contains(u"LWClient.xml"_s), qPrintable(box.Text()));
        QCOMPARE(cfgtest::ReadSettings(), file);
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
        QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(window.Settings->DestinationURL(), u"http://lw/ws"_s);  // copied before the save
        QVERIFY(window.Settings->IsDestinationWebservice());

        // `box` closes one box only and has done so; a second one here would be left to the guard
        // and fail the test in cleanup().
        Click(window.btnSave());  // and the program goes on
        QCOMPARE(Saved(), cfgtest::Expected(u"Webservice"_s, u"http://lw/ws"_s, u"Files"_s));
    }

    // The mode is set after Open, since a user without rights could not load a 0000 file.
    void readOnlyFileIsRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0444") << 0444;
        QTest::newRow("0000") << 0000;
    }
    void readOnlyFileIsRefused() {
        QFETCH(int, mode);
        const QByteArray file = cfgtest::SettingsXml(u"Directory"_s, QString(), u"/locked"_s);
        cfgtest::WriteSettings(file);
        class winMain& window = OpenActive();
        // Permissions do not bind the superuser, so run as root this test passes only if the
        // program itself looks at the mode and refuses.
        SetMode(cfgtest::SettingsPath(), mode_t(mode));
        Type(window.txtDestinationPath(), u"/changed"_s);
        {
            cfgtest::MessageBoxCloser box;
            Click(window.btnSave());
            QCOMPARE(box.Count(), 1);
            QVERIFY2(box.Text().contains(u"read-only"_s), qPrintable(box.Text()));
            QVERIFY2(box.Text().contains(u"LWClient.xml"_s), qPrintable(box.Text()));
        }
        QCOMPARE(ModeOf(cfgtest::SettingsPath()), mode_t(mode));
        // The mode is compared before this and the content after it: an ordinary user would read a
        // 0000 file back as empty.
        SetMode(cfgtest::SettingsPath(), 0644);
        QCOMPARE(cfgtest::ReadSettings(), file);
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
        QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);

        // The window goes on: once the file may be written, the same window saves it.
        Click(window.btnSave());
        QCOMPARE(Saved(), cfgtest::Expected(u"Directory"_s, QString(), u"/changed"_s));
    }

    // A FIFO's open waits for a writer; the window must come up all the same.
    void fifoInPlaceOfTheFileFailsAtOnce() {
        // init() has removed the settings file; mkfifo fails on a path that exists.
        QVERIFY(::mkfifo(QFile::encodeName(cfgtest::SettingsPath()).constData(), 0644) == 0);
        // The box guard cannot help here, as its timer does not fire while this thread is stuck in
        // an open. The watchdog has its own thread and lives to the end of the test, so it covers
        // the Save too.
        const cfgtest::Watchdog watchdog(std::chrono::seconds(20), "opening a FIFO settings file");
        // A pointer, because the window is opened inside the block but used after it, and a
        // reference could not be bound later.
        class winMain* opened = nullptr;
        {
            cfgtest::MessageBoxCloser box;
            opened = &winMain();
            QCOMPARE(box.Count(), 1);
            QVERIFY2(box.Text().contains(u"FIFO"_s), qPrintable(box.Text()));
            QVERIFY2(box.Text().contains(u"LWClient.xml"_s), qPrintable(box.Text()));
        }
        class winMain& window = *opened;
        QVERIFY(window.Widget()->isVisible());
        QVERIFY(!window.rbDestinationTypeWebservice().Value());
        QVERIFY(!window.rbDestinationTypeDirectory().Value());
        QCOMPARE(window.txtDestinationPath().Text(), QString());
        {
            cfgtest::MessageBoxCloser box;
            Click(window.btnSave());
            QCOMPARE(box.Count(), 1);
            QVERIFY2(box.Text().contains(u"FIFO"_s), qPrintable(box.Text()));
        }
        // The refused Save must not have put a regular file in the FIFO's place. The content is
        // not read back, since ReadSettings() would itself wait for a writer.
        QVERIFY(IsFifo(cfgtest::SettingsPath()));
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
    }

    // The program's start-up in a child process, so that its signal disposition is the
    // program's own and not the test's.
    void fileSizeLimitFailsTheSave() {
        const QByteArray file = cfgtest::SettingsXml(u"Webservice"_s, u"http://old"_s, u"/p"_s);
        cfgtest::WriteSettings(file);
        // The earlier file has 146 bytes, under the limit of 256, so it is the long new URL that
        // breaks the limit.
        QVERIFY(file.size() < qsizetype(kChildFileSizeLimit));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSizeLimitedChild), u"1"_s);
        child.setProcessEnvironment(env);
        // The child's stderr goes straight to this program's, which leaves only the child's
        // stdout, with the box's text, to be read below.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Waits 10 + 5 = 15 seconds, longer than the child's alarm, so a child that hangs is
        // normally ended by its alarm and reported by the exit status check.
        if (!child.waitForFinished(int(kChildSeconds + 5) * 1000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the child did not end");
        }
        // Checked before the exit code, which means nothing for a child ended by a signal.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 "the child was killed: by SIGXFSZ, or by its alarm after a box nobody closed");
        QCOMPARE(child.exitCode(), 0);
        const QString shown = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QVERIFY2(shown.contains(u"LWClient.xml"_s), qPrintable(shown));
        // The system's own text for EFBIG shows that the size limit, and not some other error,
        // made the save fail.
        QVERIFY2(shown.contains(QString::fromUtf8(std::strerror(EFBIG))), qPrintable(shown));
        QCOMPARE(cfgtest::ReadSettings(), file);
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(u' ')));
    }
};

int main(int argc, char** argv) {
    // Decided before the QApplication below is built: the child's start-up provides its own, and a
    // process can hold only one at a time.
    if (qEnvironmentVariableIsSet(kSizeLimitedChild)) {
        return RunSizeLimitedSave(argc, argv);
    }
    QApplication app(argc, argv);
    BehaviourTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "behaviour_test.moc"
