#include "framework/Application.h"

#include <libxml/parser.h>

#include <QApplication>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <new>

#include "framework/ClassRecord.h"
#include "framework/Errors.h"
#include "framework/Menu.h"
#include "framework/Window.h"

using namespace Qt::StringLiterals;

namespace lwfw {

namespace {

struct State {
    std::unique_ptr<Application> app;
    bool quitRequested = false;
    bool loopRunning = false;
    int exitStatus = 0;
};

State& TheState() {
    static State state;
    return state;
}

QApplication* Toolkit() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace

Runtime::Runtime(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {}

Runtime::~Runtime() = default;

int Runtime::Shutdown() {
    app_.reset();
    return ExitStatus();
}

Application::~Application() = default;

void RegisterApplication(std::unique_ptr<Application> app) {
    TheState().app = std::move(app);
}

Application* TheApplication() {
    return TheState().app.get();
}

void LoadXmlSupport() {
    xmlInitParser();
}

void Initialise(const std::function<void()>& startup) {
    if (Toolkit() == nullptr) {
        throw NilObjectError("The run time is not initialised");
    }
    State& state = TheState();
    state.quitRequested = false;
    state.exitStatus = 0;
    // The program decides when it ends, not the toolkit's last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A write past the file-size limit is then a failed save the user is told about, not the
    // end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    startup();
}

void RunEventLoop() {
    if (TheState().quitRequested) {
        return;  // the toolkit forgets an exit asked for before its loop runs
    }
    State& state = TheState();
    state.loopRunning = true;
    QApplication::exec();
    state.loopRunning = false;
}

void Quit(int status) {
    State& state = TheState();
    state.quitRequested = true;
    state.exitStatus = status;
    // Outside the loop the toolkit would keep the exit and end every later local loop at once
    // (message boxes among them); the flag above is enough there.
    if (state.loopRunning) {
        QCoreApplication::exit(status);
    }
}

void QuitAction() {
    for (Window* window : OpenWindows()) {
        window->Close();
    }
    Quit(0);
}

int ExitStatus() {
    return TheState().exitStatus;
}

void HandleUnhandledError(std::exception_ptr error) {
    if (!error) {
        return;
    }
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        message = u"Out of memory."_s;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = u"Unknown error"_s;
    }
    if (Toolkit() == nullptr) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    // Plain text: a message that happens to look like markup must show as it stands.
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RunGuarded(const std::function<void()>& routine) {
    try {
        routine();
    } catch (...) {
        HandleUnhandledError(std::current_exception());
    }
}

void ReleaseModuleObjects() {
    ReleaseWindows();
    TheState().app.reset();
    ReleaseClassRegistry();
}

}  // namespace lwfw
