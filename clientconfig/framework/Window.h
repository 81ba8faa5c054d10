// The window base: controls kept by name, the construction sequence and the Close events.
#pragma once

#include <QSize>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/Controls.h"
#include "framework/Errors.h"

class QMenuBar;
class QVBoxLayout;
class QWidget;

namespace lwfw {

class MenuBar;
class TopLevelWidget;
class ContentWidget;

enum class WindowEvent { Layout, CreateControls, Open };
enum class MouseCursor { StandardPointer, Wait };

// Sizes are the content area's: what lies below the menu bar.
struct WindowSettings {
    QString title;
    int width = 300;
    int height = 300;
    int minWidth = 64;
    int minHeight = 64;
    int maxWidth = 32000;
    int maxHeight = 32000;
    bool resizable = true;
    bool closeButton = true;
    bool minimiseButton = true;
    bool maximiseButton = true;
    bool fullScreen = false;
    bool centred = true;  // on the main screen
    bool menuBarVisible = true;
    bool visible = true;  // shown once constructed
};

class Window {
  public:
    // `className` is what FindOpenWindow looks for.
    explicit Window(std::string_view className);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::string_view ClassName() const { return className_; }

    // The construction: Layout, then CreateControls, then Open, then shown when visible.
    // Errors out of Layout and CreateControls pass on; one out of Open goes to the handler for
    // unhandled errors and the window still shows.
    void Construct();
    // Closes the window as its close box does; the Close event of every control is raised.
    void Close();
    bool IsOpen() const { return open_; }

    void SetMenuBar(std::shared_ptr<MenuBar> bar);
    MenuBar* GetMenuBar() const { return menuBar_.get(); }

    void ApplySettings(const WindowSettings& settings);
    void SetMouseCursor(MouseCursor cursor);

    // The window takes the control, keeps it under `name` and gives it back as its own kind.
    template <class Kind>
    Kind& AddControl(const QString& name, std::unique_ptr<Kind> control) {
        Kind* added = control.get();
        KeepControl(name, std::move(control));  // refuses a missing control
        return *added;
    }
    // The first control of that name, or null.
    Control* FindControl(QStringView name) const;
    // The control of that name and kind; NilObjectError when there is none.
    template <class Kind>
    Kind& ControlNamed(QStringView name) const {
        if (auto* found = dynamic_cast<Kind*>(FindControl(name))) {
            return *found;
        }
        throw NilObjectError("Control \"" + name.toString().toStdString() + "\" not found");
    }
    std::size_t ControlCount() const { return controls_.size(); }
    Control& ControlAt(std::size_t index) const { return *controls_.at(index); }

    // Runs a handler of this window: an error that leaves it brings the standard pointer back
    // and goes to the handler for unhandled errors.
    void Dispatch(const std::function<void()>& handler);

    // The toolkit's views: the top-level widget and the content area under the menu bar.
    QWidget* Widget() const;
    QWidget* Content() const;

  protected:
    // The class's implementation of a window event.
    void Implement(WindowEvent event, std::function<void()> handler);

  private:
    friend class Control;
    friend class TopLevelWidget;
    friend class ContentWidget;

    // NilObjectError when there is no control.
    void KeepControl(const QString& name, std::unique_ptr<Control> control);
    const std::function<void()>& Handler(WindowEvent event) const;
    // The Close event of every control, once per closing.
    void OnClosed();
    // Return, Enter and Escape press the default and cancel buttons.
    bool OnKey(int key);
    void OnResized(QSize size);
    // Keeps the tab order that the controls' tab indexes give.
    void OnControlChanged();
    PushButton* RoleButton(bool cancel) const;

    std::string className_;
    std::shared_ptr<MenuBar> menuBar_;
    // Destroyed in reverse order, so children go before their parents.
    std::unique_ptr<TopLevelWidget> widget_;
    std::unique_ptr<QVBoxLayout> layout_;
    std::unique_ptr<QMenuBar> menuBarWidget_;
    std::unique_ptr<ContentWidget> content_;
    std::vector<std::unique_ptr<Control>> controls_;
    // Indexed by WindowEvent.
    std::array<std::function<void()>, 3> handlers_;
    QSize designSize_;
    bool visibleSetting_ = true;
    bool centred_ = true;
    bool open_ = false;
};

// The framework keeps windows until finalisation. OpenWindow constructs the window and gives it;
// when its construction fails the window is dropped and the error passes on.
Window& OpenWindow(std::unique_ptr<Window> window);
// The open window of that class, or null.
Window* FindOpenWindow(std::string_view className);
std::vector<Window*> OpenWindows();
void ReleaseWindows();

}  // namespace lwfw
