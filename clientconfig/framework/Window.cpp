/*
 * Keeps the program's windows in one list and ties each to its Qt widgets. OpenWindow lists a
 * window and runs Construct, which calls the Layout, CreateControls and Open handlers in that
 * order before showing it, so each has to be set with Implement before its turn. Qt's close, key
 * and resize events come back through two small widget classes to OnClosed, OnKey and OnResized,
 * which involve the controls. Closing only marks a window as not open; ReleaseWindows destroys it
 * later.
 */
#include "framework/Window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "framework/Application.h"
#include "framework/Menu.h"

namespace lwfw {

class TopLevelWidget : public QWidget {
  public:
    explicit TopLevelWidget(Window& owner) : owner_(owner) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        owner_.OnClosed();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the number pad arrives with KeypadModifier, so that one is masked out; with
        // Shift, Ctrl or Alt held, Qt's own handling applies.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && owner_.OnKey(event->key())) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    Window& owner_;
};

class ContentWidget : public QWidget {
  public:
    explicit ContentWidget(Window& owner) : owner_(owner) {}

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        owner_.OnResized(size());
    }

  private:
    Window& owner_;
};

namespace {

std::vector<std::unique_ptr<Window>>& Windows() {
    static std::vector<std::unique_ptr<Window>> windows;
    return windows;
}

}  // namespace

Window::Window(std::string_view className)
    : className_(className),
      widget_(std::make_unique<TopLevelWidget>(*this)),
      layout_(std::make_unique<QVBoxLayout>()),
      content_(std::make_unique<ContentWidget>(*this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The window's own limits follow the content area's, plus the menu bar.
    layout_->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // From here Qt parents own layout_ and content_ as well. Both must be destroyed before
    // widget_: a dying child leaves its parent, while a dying parent would delete them a second
    // time.
    widget_->setLayout(layout_.get());
    layout_->addWidget(content_.get());
    designSize_ = content_->size();
}

// The controls go first by member order, while their widgets' parents still exist.
Window::~Window() = default;

void Window::Implement(WindowEvent event, std::function<void()> handler) {
    handlers_.at(static_cast<std::size_t>(event)) = std::move(handler);
}

const std::function<void()>& Window::Handler(WindowEvent event) const {
    return handlers_.at(static_cast<std::size_t>(event));
}

void Window::Construct() {
    // Set before the handlers run, so that FindOpenWindow already finds the window and a handler
    // that closes it leaves open_ false, which keeps it from being shown below.
    open_ = true;
    if (const auto& layout = Handler(WindowEvent::Layout)) {
        layout();
    }
    if (const auto& createControls = Handler(WindowEvent::CreateControls)) {
        createControls();
    }
    if (const auto& open = Handler(WindowEvent::Open)) {
        // Dispatch deals with an error in the Open handler, whereas one from Layout or
        // CreateControls leaves Construct and makes OpenWindow drop the window.
        Dispatch(open);
    }
    if (visibleSetting_ && open_) {
        widget_->show();
    }
}

void Window::Close() {
    widget_->close();
}

void Window::SetMenuBar(std::shared_ptr<MenuBar> bar) {
    // The old widget goes before menuBar_ changes, because its actions refer to items of the old
    // bar, which may lose its last owner here.
    if (menuBarWidget_) {
        layout_->setMenuBar(nullptr);
        menuBarWidget_.reset();
    }
    menuBar_ = std::move(bar);
    if (menuBar_) {
        menuBarWidget_ = MakeMenuBarWidget(*menuBar_);
        menuBarWidget_->setParent(widget_.get());
        layout_->setMenuBar(menuBarWidget_.get());
    }
}

void Window::ApplySettings(const WindowSettings& settings) {
    widget_->setWindowTitle(settings.title);
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    flags.setFlag(Qt::WindowCloseButtonHint, settings.closeButton);
    flags.setFlag(Qt::WindowMinimizeButtonHint, settings.minimiseButton);
    flags.setFlag(Qt::WindowMaximizeButtonHint, settings.maximiseButton);
    // Changing the flags hides a window that is on screen, and show is called in Construct, so the
    // settings belong before that point.
    widget_->setWindowFlags(flags);
    widget_->setWindowState(settings.fullScreen ? Qt::WindowFullScreen : Qt::WindowNoState);

    const QSize size(settings.width, settings.height);
    if (settings.resizable) {
        content_->setMinimumSize(settings.minWidth, settings.minHeight);
        content_->setMaximumSize(settings.maxWidth, settings.maxHeight);
    } else {
        content_->setFixedSize(size);
    }
    if (menuBarWidget_) {
        menuBarWidget_->setVisible(settings.menuBarVisible);
    }
    // Brings the window's minimum up to date for the subtraction. Width and height mean the
    // content area: with minimums of 400 x 300 for it and 400 x 322 for the window, around is 0 x
    // 22 and 640 x 480 becomes 640 x 502.
    layout_->activate();
    const QSize around = widget_->minimumSize() - content_->minimumSize();
    widget_->resize(size + around);
    designSize_ = size;
    if (settings.centred) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // The frame is the platform's and unknown before the window shows.
            QRect area(QPoint(), widget_->size());
            area.moveCenter(screen->availableGeometry().center());
            widget_->setGeometry(area);
        }
    }
    visibleSetting_ = settings.visible;
}

void Window::SetMouseCursor(MouseCursor cursor) {
    widget_->setCursor(cursor == MouseCursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

void Window::KeepControl(const QString& name, std::unique_ptr<Control> control) {
    if (!control) {
        throw NilObjectError("No control to add as \"" + name.toStdString() + "\"");
    }
    // If Attach throws, the control is not kept. Duplicate names are accepted; FindControl gives
    // the one added first.
    control->Attach(*this, name);
    controls_.push_back(std::move(control));
}

Control* Window::FindControl(QStringView name) const {
    for (const auto& control : controls_) {
        if (control->Name() == name) {
            return control.get();
        }
    }
    return nullptr;
}

void Window::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        SetMouseCursor(MouseCursor::StandardPointer);
        HandleUnhandledError(std::current_exception());
    }
}

QWidget* Window::Widget() const {
    return widget_.get();
}

QWidget* Window::Content() const {
    return content_.get();
}

void Window::OnClosed() {
    if (!open_) {
        return;
    }
    // Cleared before the controls hear of it, so that a second close arriving meanwhile stops at
    // the check above.
    open_ = false;
    for (const auto& control : controls_) {
        control->Raise(ControlEvent::Close);
    }
}

PushButton* Window::RoleButton(bool cancel) const {
    for (const auto& control : controls_) {
        auto* button = dynamic_cast<PushButton*>(control.get());
        if (button != nullptr && (cancel ? button->IsCancel() : button->IsDefault())) {
            return button;
        }
    }
    return nullptr;
}

bool Window::OnKey(int key) {
    PushButton* button = nullptr;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        button = RoleButton(false);
    } else if (key == Qt::Key_Escape) {
        button = RoleButton(true);
    }
    // Only the first button with the role counts: if it is hidden, no later one is tried and the
    // key goes on to Qt.
    if (button == nullptr || !button->Widget()->isVisible()) {
        return false;
    }
    button->Push();
    return true;
}

void Window::OnResized(QSize size) {
    for (const auto& control : controls_) {
        control->Place(size);
    }
}

void Window::OnControlChanged() {
    std::vector<Control*> order;
    for (const auto& control : controls_) {
        if (control->TabStop()) {
            order.push_back(control.get());
        }
    }
    // Equal indexes keep the order of adding: A with 2, B with 1 and C with 2 give B, A, C, linked
    // below as B to A and A to C.
    std::stable_sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
        return a->TabIndex() < b->TabIndex();
    });
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
    }
}

Window& OpenWindow(std::unique_ptr<Window> window) {
    if (!window) {
        throw NilObjectError("No window to open");
    }
    auto& windows = Windows();
    Window& opened = *window;
    // Listed before Construct so that handlers can find it. The list may grow meanwhile, but the
    // window itself does not move.
    windows.push_back(std::move(window));
    try {
        opened.Construct();
    } catch (...) {
        // Removed by address, since a handler may have added other windows behind it.
        std::erase_if(windows, [&opened](const auto& w) { return w.get() == &opened; });
        throw;
    }
    return opened;
}

Window* FindOpenWindow(std::string_view className) {
    for (const auto& window : Windows()) {
        if (window->IsOpen() && window->ClassName() == className) {
            return window.get();
        }
    }
    return nullptr;
}

std::vector<Window*> OpenWindows() {
    std::vector<Window*> open;
    for (const auto& window : Windows()) {
        if (window->IsOpen()) {
            open.push_back(window.get());
        }
    }
    return open;
}

void ReleaseWindows() {
    // Taken out first: a window's destruction must not meet a half-cleared list.
    std::vector<std::unique_ptr<Window>> windows = std::move(Windows());
    // A moved-from vector has no promised contents, hence the clear.
    Windows().clear();
    windows.clear();
}

}  // namespace lwfw
