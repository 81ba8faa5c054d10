// The controls a window holds: radio buttons, text fields and push buttons over Qt widgets.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lwfw {

class Window;

enum class ControlEvent { Action, Close };

// Settings every control kind has. Sizes and positions are pixels in the window's content area.
struct ControlSettings {
    int left = 0;
    int top = 0;
    int width = 80;
    int height = 22;
    // A control locked to both left and right grows with the window; locked to the right alone
    // it moves with the right edge. Likewise for top and bottom.
    bool lockLeft = true;
    bool lockTop = true;
    bool lockRight = false;
    bool lockBottom = false;
    bool enabled = true;
    bool visible = true;
    bool tabStop = true;
    int tabIndex = 0;
    QString helpTag;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class Control {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const QString& Name() const { return name_; }
    QWidget* Widget() const { return widget_.get(); }
    Window* Owner() const { return owner_; }

    bool Enabled() const;
    void SetEnabled(bool on);
    void SetFocus();

    // One handler per event; binding again replaces it.
    void Bind(ControlEvent event, std::function<void()> handler);
    // Runs the bound handler, if any, through the owning window's guard.
    void Raise(ControlEvent event);

    int TabIndex() const { return common_.tabIndex; }
    bool TabStop() const { return common_.tabStop; }
    // Positions the control for a content area of `size` by its locks.
    void Place(QSize size);

  protected:
    explicit Control(std::unique_ptr<QWidget> widget);
    void ApplyCommon(const ControlSettings& settings);

  private:
    friend class Window;
    void Attach(Window& owner, const QString& name);

    std::unique_ptr<QWidget> widget_;
    Window* owner_ = nullptr;
    QString name_;
    ControlSettings common_;
    // Distances to the right and bottom edges when the settings were applied.
    int right_ = 0;
    int bottom_ = 0;
    std::function<void()> onAction_;
    std::function<void()> onClose_;
};

struct RadioButtonSettings {
    ControlSettings common;
    QString caption;
    bool value = false;
};

// The radio buttons of one window form one group: at most one is on. Action is raised once
// each time a button is set on, by the user (also when it already was) or by code; setting a
// button off raises nothing.
class RadioButton : public Control {
  public:
    RadioButton();
    void Apply(const RadioButtonSettings& settings);
    bool Value() const;
    void SetValue(bool on);

  private:
    QRadioButton* Radio() const;
    void TurnOthersOff();
};

struct TextFieldSettings {
    ControlSettings common;
    QString text;
    QString cueText;  // shown while the field is empty
    bool border = true;
    bool password = false;
    bool readOnly = false;
    int limitText = 0;  // 0: no limit
    // While enabled; a disabled field shows the platform's disabled colours.
    QColor textColor = Qt::black;
    QColor backColor = Qt::white;
    QString mask;
};

class TextField : public Control {
  public:
    TextField();
    void Apply(const TextFieldSettings& settings);
    QString Text() const;
    void SetText(const QString& text);

  private:
    QLineEdit* Edit() const;
};

struct PushButtonSettings {
    ControlSettings common;
    QString caption;
    bool isDefault = false;  // pressed by Return or Enter
    bool isCancel = false;   // pressed by Escape
};

class PushButton : public Control {
  public:
    PushButton();
    void Apply(const PushButtonSettings& settings);
    bool IsDefault() const;
    bool IsCancel() const { return cancel_; }
    // As a click: raises Action when the button is enabled.
    void Push();

  private:
    QPushButton* Button() const;
    bool cancel_ = false;
};

}  // namespace lwfw
