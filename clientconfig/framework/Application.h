// The application object, the run time under it and the event loop, over Qt Widgets.
#pragma once

#include <exception>
#include <functional>
#include <memory>

class QApplication;

namespace lwfw {

class MenuBar;

// The toolkit for the whole process. One per process, made first and shut down last.
class Runtime {
  public:
    Runtime(int& argc, char** argv);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Shuts the toolkit down and gives the process's exit status (see ExitStatus).
    int Shutdown();

  private:
    std::unique_ptr<QApplication> app_;
};

// Base of the program's application object.
class Application {
  public:
    Application() = default;
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void SetMenuBar(std::shared_ptr<MenuBar> bar) { menuBar_ = std::move(bar); }
    MenuBar* GetMenuBar() const { return menuBar_.get(); }

  private:
    std::shared_ptr<MenuBar> menuBar_;
};

// The framework keeps the registered application object until finalisation.
void RegisterApplication(std::unique_ptr<Application> app);
Application* TheApplication();

// Readies the XML library before the first document is made.
void LoadXmlSupport();

// Runs the program's start-up routine once, at once; its errors reach the caller. Starts the
// run with no quit request, and with SIGXFSZ ignored, so that a write past the file-size limit
// fails as an error.
void Initialise(const std::function<void()>& startup);
// Runs the event loop until a quit request; returns at once when one came before.
void RunEventLoop();
// Asks the application to quit; the process ends with `status`.
void Quit(int status);
// The standard quit item's action: every open window closes (raising its Close events), then
// the application quits with status 0.
void QuitAction();
// The status of the last quit request; 0 when there was none.
int ExitStatus();

// The handler for unhandled errors: a critical message box with the error's message ("Out of
// memory." for an exhausted memory); the program goes on.
void HandleUnhandledError(std::exception_ptr error);
// Runs `routine`, handing any error that leaves it to HandleUnhandledError. Errors must never
// unwind through the toolkit's event dispatch.
void RunGuarded(const std::function<void()>& routine);

// Finalisation: the open windows, the application object and the class records go.
void ReleaseModuleObjects();

}  // namespace lwfw
