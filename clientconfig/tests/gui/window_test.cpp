// The configuration window as constructed: settings, limits, anchoring, tab order, the keys of
// the button roles and the menu accessors.
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "App.h"
#include "GuiTestSupport.h"
#include "mnuMain.h"
#include "winMain.h"

using namespace Qt::StringLiterals;

namespace {

// Records what the window looks like when its Open handler starts, and which handlers ran.
class ProbeWindow : public winMain {
  public:
    // Both radio handlers add to this one counter, so a total of 1 after opening means that only
    // one of the two buttons raised its Action.
    int actions = 0;
    int closes = 0;
    int opens = 0;
    // Stays at -1 unless Event_Open runs, so a test that expects 0 also fails when the Open event
    // never arrives.
    int actionsBeforeOpen = -1;
    bool radiosOffAtOpen = false;
    bool fieldsEmptyAndEnabledAtOpen = false;
    bool settingsEmptyAtOpen = false;
    QStringList cueTextsAtOpen;

    // Takes the snapshot first and calls the base last: winMain::Event_Open creates the settings,
    // fills the fields and may switch a radio button on, each of which would spoil the readings.
    void Event_Open() override {
        ++opens;
        // Anything above 0 here would mean that building or configuring the controls had already
        // raised a handler.
        actionsBeforeOpen = actions + closes;
        radiosOffAtOpen =
            !rbDestinationTypeWebservice().Value() && !rbDestinationTypeDirectory().Value();
        fieldsEmptyAndEnabledAtOpen =
            txtDestinationURL().Text().isEmpty() && txtDestinationPath().Text().isEmpty() &&
            txtDestinationURL().Enabled() && txtDestinationPath().Enabled();
        settingsEmptyAtOpen = Settings == nullptr;
        // The cue text is read from the Qt widget itself, which relies on a TextField being backed
        // by a QLineEdit. The list order, URL and then path, is the order the test expects.
        for (const lwfw::TextField* field : {&txtDestinationURL(), &txtDestinationPath()}) {
            cueTextsAtOpen << static_cast<QLineEdit*>(field->Widget())->placeholderText();
        }
        winMain::Event_Open();
    }
    // The window binds lambdas that call this method virtually, so the override is reached without
    // binding anything again. It counts and then delegates, which keeps the normal enabling and
    // focus behaviour.
    void rbDestinationTypeWebservice_Action() override {
        ++actions;
        winMain::rbDestinationTypeWebservice_Action();
    }
    void rbDestinationTypeDirectory_Action() override {
        ++actions;
        winMain::rbDestinationTypeDirectory_Action();
    }
    void btnClose_Close() override {
        ++closes;
        winMain::btnClose_Close();
    }
};

// An unknown name gives a null pointer, which qobject_cast passes through as null, so the caller's
// check fails instead of the test crashing.
QWidget* Named(const lwfw::Window& window, const char16_t* name) {
    lwfw::Control* control = window.FindControl(QStringView(name));
    return control != nullptr ? control->Widget() : nullptr;
}

// Resizes the whole window so that its content area would be `size`.
void ResizeContent(lwfw::Window& window, QSize size) {
    QWidget* top = window.Widget();
    // The difference between window and content is what surrounds the content, such as the menu
    // bar. With a window of 500 by 208 and content of 500 by 186 it is 0 by 22, so asking for 600
    // by 186 resizes the window to 600 by 208.
    const QSize around = top->size() - window.Content()->size();
    top->resize(size + around);
}

}  // namespace

// QtTest calls init before and cleanup after each test function, and for data-driven tests around
// each row, so every row starts with no window and no settings file.
class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<cfgtest::UnexpectedBoxGuard> guard_;

  private slots:
    void init() {
        guard_ = std::make_unique<cfgtest::UnexpectedBoxGuard>();
        // Event_Open loads a settings file whenever one exists, so a leftover file would change
        // which radio button and field are active.
        cfgtest::RemoveSettings();
    }
    void cleanup() {
        // Must run even after a failed check, which QtTest ensures by calling cleanup anyway.
        // Without it winMain() would find the window still open from the previous row and hand
        // that back.
        Finalise();
        cfgtest::RemoveSettings();
        cfgtest::EndBoxGuard(guard_);
    }

    void opensWithItsSettings() {
        class winMain& window = winMain();
        QWidget* top = window.Widget();
        QVERIFY(top->isVisible());
        QCOMPARE(top->windowTitle(), u"Ledgerwell® Client Configuration"_s);
        // Counts UTF-16 units: 10 letters, the sign ®, and 21 more characters make 32. If the
        // source encoding were misread, both literals could change alike and still compare equal,
        // but the sign would take two units and the length would give it away.
        QCOMPARE(top->windowTitle().size(), 32);
        QCOMPARE(window.Content()->size(), QSize(500, 186));
        // geometry() leaves out the window frame, so it is the client area, not the framed window,
        // that has to be centred on the usable part of the screen.
        QCOMPARE(top->geometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
        const Qt::WindowFlags flags = top->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        // The window can be widened by dragging, yet offers no maximise button.
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        auto* bar = top->findChild<QMenuBar*>();
        QVERIFY(bar != nullptr && bar->isVisible());
        QCOMPARE(window.ControlCount(), 6u);

        const struct {
            const char16_t* name;
            const char16_t* caption;
        } captions[] = {{u"rbDestinationTypeWebservice", u"Send to webservice"},
                        {u"rbDestinationTypeDirectory", u"Save to directory"},
                        {u"btnSave", u"Save"},
                        {u"btnClose", u"Close"}};
        // QAbstractButton is the common base of radio and push buttons, so one loop can check all
        // four captions.
        for (const auto& row : captions) {
            auto* button = qobject_cast<QAbstractButton*>(Named(window, row.name));
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), QString::fromUtf16(row.caption));
        }
        QVERIFY(qobject_cast<QPushButton*>(Named(window, u"btnSave"))->isDefault());
        QVERIFY(!qobject_cast<QPushButton*>(Named(window, u"btnClose"))->isDefault());
    }

    // Minimum and maximum height are both 186, so any other height snaps back. Only the width
    // varies, from 500 to 32000: 400 is raised to 500, 1200 is kept and 40000 is cut to 32000.
    void sizeLimits_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("got");
        QTest::newRow("narrower") << QSize(400, 186) << QSize(500, 186);
        QTest::newRow("taller") << QSize(500, 300) << QSize(500, 186);
        QTest::newRow("shorter") << QSize(500, 100) << QSize(500, 186);
        QTest::newRow("wider") << QSize(1200, 186) << QSize(1200, 186);
        QTest::newRow("beyond the widest") << QSize(40000, 186) << QSize(32000, 186);
    }
    void sizeLimits() {
        QFETCH(QSize, asked);
        QFETCH(QSize, got);
        class winMain& window = winMain();
        ResizeContent(window, asked);
        // Lets pending resize and layout events be handled before the content is measured.
        QApplication::processEvents();
        QCOMPARE(window.Content()->size(), got);
    }

    // Expected positions follow from the fixed distance to the right edge. The URL field ends at
    // 45 + 435 = 480, 20 short of 500, so at 600 it is 535 wide. Save keeps its width of 80 and
    // its gap of 112 to the right edge, so it moves from 308 to 408.
    void anchoring_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        const struct {
            const char16_t* name;
            QRect at500;
            QRect at600;
        } rows[] = {
            {u"rbDestinationTypeWebservice", {20, 14, 460, 20}, {20, 14, 560, 20}},
            {u"txtDestinationURL", {45, 46, 435, 22}, {45, 46, 535, 22}},
            {u"rbDestinationTypeDirectory", {20, 80, 460, 20}, {20, 80, 560, 20}},
            {u"txtDestinationPath", {45, 112, 435, 22}, {45, 112, 535, 22}},
            {u"btnSave", {308, 146, 80, 20}, {408, 146, 80, 20}},
            {u"btnClose", {400, 146, 80, 20}, {500, 146, 80, 20}},
        };
        // Each control yields two rows, one per width, so a failure names both the control and the
        // width.
        for (const auto& row : rows) {
            const QString name = QString::fromUtf16(row.name);
            QTest::addRow("%s at 500", qPrintable(name)) << 500 << name << row.at500;
            QTest::addRow("%s at 600", qPrintable(name)) << 600 << name << row.at600;
        }
    }
    void anchoring() {
        QFETCH(int, width);
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        class winMain& window = winMain();
        ResizeContent(window, QSize(width, 186));
        QApplication::processEvents();
        // Confirms that the requested width was really reached; otherwise a wrong control position
        // could not be told from a refused resize.
        QCOMPARE(window.Content()->width(), width);
        QCOMPARE(window.FindControl(name)->Widget()->geometry(), geometry);
    }

    void setUpRaisesNothingAndOpenFindsControlsFresh() {
        // A file that turns a button on, so Open itself does raise an Action.
        cfgtest::WriteSettings(cfgtest::SettingsXml(u"Webservice"_s, u"http://h/s"_s, u"/p"_s));
        // The probe goes through OpenWindow directly, because winMain() would construct a plain
        // winMain. Ownership moves to the framework, hence the raw pointer taken beforehand.
        auto owned = std::make_unique<ProbeWindow>();
        ProbeWindow* probe = owned.get();
        lwfw::OpenWindow(std::move(owned));
        QCOMPARE(probe->opens, 1);
        QCOMPARE(probe->actionsBeforeOpen, 0);
        QVERIFY(probe->radiosOffAtOpen);
        QVERIFY(probe->fieldsEmptyAndEnabledAtOpen);
        QVERIFY(probe->settingsEmptyAtOpen);
        QCOMPARE(probe->cueTextsAtOpen, QStringList({u"Enter URL to Ledgerwell Webservice"_s,
                                                     u"Enter path to directory"_s}));
        QCOMPARE(probe->actions, 1);  // Open set Webservice on
        QCOMPARE(probe->closes, 0);
    }

    // While a window of this class is open, each call returns that same object and adds neither
    // controls nor windows.
    void sharedInstanceWhileOpen() {
        class winMain& first = winMain();
        class winMain& again = winMain();
        QCOMPARE(&again, &first);
        QCOMPARE(first.ControlCount(), 6u);
        QCOMPARE(lwfw::OpenWindows().size(), 1u);

        first.Close();
        class winMain& after = winMain();  // the closed one is no longer found
        // Comparing addresses only means something while the closed object still exists; had it
        // been freed, the new window could have received the same address.
        QVERIFY(&after != &first);
        QVERIFY(after.IsOpen());
    }

    // Focus starts on the webservice radio button, so it comes last in both lists: the Tab presses
    // go once round and end where they began.
    void tabOrder_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("visits");
        // An unknown delivery type leaves both fields enabled, so all six take the focus.
        QTest::newRow("all enabled")
            << cfgtest::SettingsXml(u"Ftp"_s, u"u"_s, u"p"_s)
            << QStringList{u"txtDestinationURL"_s,  u"rbDestinationTypeDirectory"_s,
                           u"txtDestinationPath"_s, u"btnSave"_s,
                           u"btnClose"_s,           u"rbDestinationTypeWebservice"_s};
        QTest::newRow("directory chosen: the disabled field is skipped")
            << QByteArray()
            << QStringList{u"rbDestinationTypeDirectory"_s, u"txtDestinationPath"_s, u"btnSave"_s,
                           u"btnClose"_s, u"rbDestinationTypeWebservice"_s};
    }
    void tabOrder() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, visits);
        // An empty array stands for "no file", in which case the window shows the defaults of
        // ClientSettings, with directory delivery chosen.
        if (!file.isEmpty()) {
            cfgtest::WriteSettings(file);
        }
        class winMain& window = winMain();
        // Qt reports a focus widget only for the active window, so the key presses below need the
        // window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(window.Widget()));
        window.rbDestinationTypeWebservice().SetFocus();
        QStringList visited;
        for (qsizetype i = 0; i < visits.size(); ++i) {
            // The focus widget is fetched anew for each press, since the previous Tab has moved
            // it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, visits);
    }

    void enterPressesSave_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Return in the path field") << int(Qt::Key_Return) << u"txtDestinationPath"_s;
        QTest::newRow("Enter on a radio button")
            << int(Qt::Key_Enter) << u"rbDestinationTypeWebservice"_s;
        QTest::newRow("Return on Close") << int(Qt::Key_Return) << u"btnClose"_s;
    }
    // Whichever control has the focus, even Close, Return or Enter must press the default button.
    void enterPressesSave() {
        QFETCH(int, key);
        QFETCH(QString, focus);
        class winMain& window = winMain();
        QVERIFY(QTest::qWaitForWindowActive(window.Widget()));
        window.FindControl(focus)->SetFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // init removed the file, so finding these contents proves that Save ran. They are the
        // defaults: focusing the webservice radio button, as one row does, must not switch it on.
        QCOMPARE(cfgtest::ParseSettings(cfgtest::ReadSettings()),
                 cfgtest::Expected(u"Directory"_s, QString(), u"Files"_s));
        QVERIFY(window.IsOpen());
    }

    // Escape presses the cancel button, whose Action closes the window; the button's Close handler
    // must then run exactly once. The probe is still read afterwards, so the closed window object
    // has to outlive its closing.
    void escapePressesClose() {
        auto owned = std::make_unique<ProbeWindow>();
        ProbeWindow* probe = owned.get();
        lwfw::OpenWindow(std::move(owned));
        QVERIFY(QTest::qWaitForWindowActive(probe->Widget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!probe->IsOpen());
        QVERIFY(!probe->Widget()->isVisible());
        QCOMPARE(probe->closes, 1);
        // Closing must not save: no file existed before and none may appear.
        QVERIFY(!QFile::exists(cfgtest::SettingsPath()));
    }

    void menuAccessors() {
        // Opening a window does not need the application object, but the comparison with its menu
        // bar does, so it is created first.
        NewAppInstance();
        class winMain& window = winMain();
        QCOMPARE(window.GetMenuBar(), lwfw::TheApplication()->GetMenuBar());
        QCOMPARE(window.GetMenuBar(), mnuMain().get());

        using Accessor = lwfw::MenuItem* (winMain::*)();
        const struct {
            Accessor accessor;
            const char16_t* name;
        } rows[] = {
            {&winMain::EditMenu, u"EditMenu"},
            {&winMain::EditSelectAll, u"EditSelectAll"},
            {&winMain::UntitledMenu0, u"UntitledMenu0"},
            {&winMain::EditClear, u"EditClear"},
            {&winMain::EditPaste, u"EditPaste"},
            {&winMain::EditCopy, u"EditCopy"},
            {&winMain::EditCut, u"EditCut"},
            {&winMain::UntitledMenu1, u"UntitledMenu1"},
            {&winMain::EditUndo, u"EditUndo"},
            {&winMain::FileMenu, u"FileMenu"},
        };
        // Calls each accessor through its member pointer. FileQuit returns another pointer type
        // and so cannot join this table; it is checked separately below.
        for (const auto& row : rows) {
            lwfw::MenuItem* item = (window.*row.accessor)();
            QVERIFY(item != nullptr);
            QCOMPARE(item->Name(), QString::fromUtf16(row.name));
        }
        // The item's name and caption differ: EditClear is shown as Delete, with D as its
        // mnemonic.
        QCOMPARE(window.EditClear()->Caption(), u"&Delete"_s);
        QVERIFY(window.EditClear()->Shortcut().isEmpty());
        const lwfw::MenuItem& edit = *window.EditMenu();
        // Positions count from 0. Comparing addresses proves that accessor and menu yield the same
        // object, not merely two items with equal names.
        QCOMPARE(window.UntitledMenu0(), &edit.Item(6));
        QCOMPARE(&edit.Item(7), window.EditSelectAll());
        QCOMPARE(window.UntitledMenu1(), &edit.Item(1));
        QVERIFY(window.FileQuit() != nullptr);
        QCOMPARE(window.FileQuit(), &window.FileMenu()->Item(0));

        // Before its layout a window has no menu bar.
        const auto bare = std::make_unique<class winMain>();
        QVERIFY_THROWS_EXCEPTION(lwfw::NilObjectError, bare->EditCut());
        // The controls are missing for the same reason: this window was never passed to
        // OpenWindow, so neither Layout nor CreateControls has run.
        QVERIFY_THROWS_EXCEPTION(lwfw::NilObjectError, bare->btnSave());
    }
};

// Generates a main that creates the QApplication and runs the private slots. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
