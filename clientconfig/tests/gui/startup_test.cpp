// Start-up and the end of a run: class registration, the objects start-up leaves, the run's
// event loop ending with status 0 by every way of closing, and finalisation.
#include <QApplication>
#include <QtTest>

#include "App.h"
#include "GuiTestSupport.h"
#include "framework/ClassRecord.h"
#include "mnuMain.h"
#include "winMain.h"

using namespace Qt::StringLiterals;

namespace {

enum class Route { CloseButton, Escape, CloseBox, QuitItem };

// Runs inside the real run's event loop: acts on the window as the user would. Should the
// route fail to end the run, it ends it with a status the test rejects, so nothing hangs.
void ActOnWindow(Route route, const std::shared_ptr<bool>& runOver) {
    // Runs only if the loop is still going once the action has been handled.
    QTimer::singleShot(0, qApp, [runOver] {
        if (!*runOver) {
            lwfw::Quit(96);
        }
    });
    lwfw::Window* window = lwfw::FindOpenWindow(winMain::kClassName);
    if (window == nullptr) {
        lwfw::Quit(98);
        return;
    }
    QWidget* top = window->Widget();
    if (!QTest::qWaitForWindowActive(top)) {
        lwfw::Quit(97);
        return;
    }
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : top;
    switch (route) {
        case Route::CloseButton: {
            QWidget* button = window->FindControl(u"btnClose")->Widget();
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case Route::Escape:
            QTest::keyClick(focus, Qt::Key_Escape);
            break;
        case Route::CloseBox: {
            // What the platform delivers when the user clicks the close box.
            QCloseEvent event;
            QCoreApplication::sendEvent(top->windowHandle(), &event);
            break;
        }
        case Route::QuitItem:
            QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
            break;
    }
    if (window->IsOpen()) {
        lwfw::Quit(99);
    }
}

}  // namespace

Q_DECLARE_METATYPE(Route)

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<cfgtest::UnexpectedBoxGuard> guard_;

  private slots:
    void init() {
        guard_ = std::make_unique<cfgtest::UnexpectedBoxGuard>();
        cfgtest::RemoveSettings();
    }
    void cleanup() {
        Finalise();
        cfgtest::RemoveSettings();
        cfgtest::EndBoxGuard(guard_);
    }

    void classesRegisterInOrder() {
        RegisterClasses();
        RegisterClasses();  // a record is built once
        const auto names = lwfw::RegisteredClasses();
        const std::vector<std::string_view> program = {"App", "winMain.winMain", "mnuMain.mnuMain",
                                                       "ClientSettings"};
        QVERIFY(names.size() > program.size());
        const std::vector<std::string_view> tail(names.end() - program.size(), names.end());
        QVERIFY(tail == program);
        QCOMPARE(names.front(), std::string_view("Application"));
    }

    void startupLeavesOneAppAndOneWindow() {
        lwfw::Initialise(Startup);
        auto* app = dynamic_cast<App*>(lwfw::TheApplication());
        QVERIFY(app != nullptr);
        const std::vector<lwfw::Window*> open = lwfw::OpenWindows();
        QCOMPARE(open.size(), 1u);
        auto* window = dynamic_cast<class winMain*>(open.front());
        QVERIFY(window != nullptr);
        QCOMPARE(window->ClassName(), std::string_view("winMain.winMain"));
        QVERIFY(window->Widget()->isVisible());
        // One bar, built before the window's layout took it.
        QCOMPARE(app->GetMenuBar(), mnuMain().get());
        QCOMPARE(window->GetMenuBar(), app->GetMenuBar());
        QCOMPARE(window->GetMenuBar()->Count(), 2u);
        QCOMPARE(window->GetMenuBar()->Item(1).Count(), 8u);
    }

    void closingEndsTheRun_data() {
        QTest::addColumn<Route>("route");
        QTest::newRow("Close button") << Route::CloseButton;
        QTest::newRow("Escape") << Route::Escape;
        QTest::newRow("close box") << Route::CloseBox;
        QTest::newRow("Quit item") << Route::QuitItem;
    }
    void closingEndsTheRun() {
        QFETCH(Route, route);
        const QByteArray file = cfgtest::SettingsXml(u"Webservice"_s, u"http://lw"_s, u"/p"_s);
        cfgtest::WriteSettings(file);
        const auto runOver = std::make_shared<bool>(false);
        QTimer::singleShot(0, qApp, [route, runOver] { ActOnWindow(route, runOver); });
        Main();  // returns once the event loop has ended
        *runOver = true;
        QCOMPARE(lwfw::ExitStatus(), 0);
        QVERIFY(lwfw::OpenWindows().empty());
        QCOMPARE(cfgtest::ReadSettings(), file);
    }

    void finalisationReleasesEverything() {
        lwfw::Initialise(Startup);
        RegisterClasses();
        const std::weak_ptr<class mnuMain> bar = mnuMain();
        QVERIFY(!bar.expired());
        Finalise();
        QVERIFY(bar.expired());
        QVERIFY(lwfw::TheApplication() == nullptr);
        QVERIFY(lwfw::OpenWindows().empty());
        QVERIFY(lwfw::RegisteredClasses().empty());
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
