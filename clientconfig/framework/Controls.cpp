#include "framework/Controls.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <limits>

#include "framework/Application.h"
#include "framework/Window.h"

namespace lwfw {

namespace {

// The group is kept by RadioButton, not by Qt's auto-exclusion, which would take the Tab key
// away from the button that is off and refuses to turn the chosen button off.
class RadioWidget : public QRadioButton {
  protected:
    // Choosing a button that is on leaves it on.
    void nextCheckState() override { setChecked(true); }
};

}  // namespace

Control::Control(std::unique_ptr<QWidget> widget) : widget_(std::move(widget)) {}

Control::~Control() = default;

void Control::Attach(Window& owner, const QString& name) {
    owner_ = &owner;
    name_ = name;
    widget_->setParent(owner.Content());
    widget_->setObjectName(name);
}

bool Control::Enabled() const {
    return widget_->isEnabled();
}

void Control::SetEnabled(bool on) {
    widget_->setEnabled(on);
}

void Control::SetFocus() {
    widget_->setFocus(Qt::OtherFocusReason);
}

void Control::Bind(ControlEvent event, std::function<void()> handler) {
    (event == ControlEvent::Action ? onAction_ : onClose_) = std::move(handler);
}

void Control::Raise(ControlEvent event) {
    const std::function<void()> handler = event == ControlEvent::Action ? onAction_ : onClose_;
    if (!handler) {
        return;
    }
    if (owner_ != nullptr) {
        owner_->Dispatch(handler);
    } else {
        RunGuarded(handler);
    }
}

void Control::ApplyCommon(const ControlSettings& settings) {
    common_ = settings;
    const QSize design = owner_ != nullptr ? owner_->designSize_ : QSize();
    right_ = design.width() - settings.left - settings.width;
    bottom_ = design.height() - settings.top - settings.height;
    widget_->setGeometry(settings.left, settings.top, settings.width, settings.height);
    widget_->setEnabled(settings.enabled);
    if (owner_ != nullptr) {
        // A widget without a parent would show as a window of its own.
        widget_->setVisible(settings.visible);
    }
    const Qt::FocusPolicy policy = widget_->focusPolicy();
    widget_->setFocusPolicy(
        settings.tabStop ? Qt::StrongFocus : static_cast<Qt::FocusPolicy>(policy & ~Qt::TabFocus));
    widget_->setToolTip(settings.helpTag);
    QFont font = widget_->font();
    font.setBold(settings.bold);
    font.setItalic(settings.italic);
    font.setUnderline(settings.underline);
    widget_->setFont(font);
    if (owner_ != nullptr) {
        owner_->OnControlChanged();
    }
}

void Control::Place(QSize size) {
    int x = common_.left;
    int y = common_.top;
    int w = common_.width;
    int h = common_.height;
    if (common_.lockRight) {
        if (common_.lockLeft) {
            w = size.width() - x - right_;
        } else {
            x = size.width() - right_ - w;
        }
    }
    if (common_.lockBottom) {
        if (common_.lockTop) {
            h = size.height() - y - bottom_;
        } else {
            y = size.height() - bottom_ - h;
        }
    }
    widget_->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
}

RadioButton::RadioButton() : Control(std::make_unique<RadioWidget>()) {
    QRadioButton* button = Radio();
    button->setAutoExclusive(false);
    QObject::connect(button, &QAbstractButton::toggled, button, [this](bool on) {
        if (on) {
            TurnOthersOff();
        }
    });
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this] { Raise(ControlEvent::Action); });
}

QRadioButton* RadioButton::Radio() const {
    return static_cast<QRadioButton*>(Widget());
}

void RadioButton::Apply(const RadioButtonSettings& settings) {
    ApplyCommon(settings.common);
    Radio()->setText(settings.caption);
    Radio()->setChecked(settings.value);
}

bool RadioButton::Value() const {
    return Radio()->isChecked();
}

void RadioButton::SetValue(bool on) {
    Radio()->setChecked(on);
    if (on) {
        Raise(ControlEvent::Action);
    }
}

void RadioButton::TurnOthersOff() {
    if (Owner() == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < Owner()->ControlCount(); ++i) {
        auto* other = dynamic_cast<RadioButton*>(&Owner()->ControlAt(i));
        if (other != nullptr && other != this) {
            other->Radio()->setChecked(false);
        }
    }
}

TextField::TextField() : Control(std::make_unique<QLineEdit>()) {}

QLineEdit* TextField::Edit() const {
    return static_cast<QLineEdit*>(Widget());
}

void TextField::Apply(const TextFieldSettings& settings) {
    ApplyCommon(settings.common);
    QLineEdit* edit = Edit();
    edit->setFrame(settings.border);
    edit->setEchoMode(settings.password ? QLineEdit::Password : QLineEdit::Normal);
    edit->setReadOnly(settings.readOnly);
    // Qt's own default would cut texts at 32767 characters.
    edit->setMaxLength(settings.limitText > 0 ? settings.limitText
                                              : std::numeric_limits<int>::max());
    // The settings' colours hold while the field can be edited; a disabled field keeps the
    // platform's disabled colours, so that it looks disabled. The cue text takes each group's
    // text colour at the platform's cue-text opacity, so it fades with the field too.
    const QPalette platform = QApplication::palette(edit);
    QPalette palette = platform;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, settings.textColor);
        palette.setColor(group, QPalette::Base, settings.backColor);
    }
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor cue = palette.color(group, QPalette::Text);
        cue.setAlpha(platform.color(group, QPalette::PlaceholderText).alpha());
        palette.setColor(group, QPalette::PlaceholderText, cue);
    }
    edit->setPalette(palette);
    edit->setInputMask(settings.mask);
    edit->setPlaceholderText(settings.cueText);
    edit->setText(settings.text);
}

QString TextField::Text() const {
    return Edit()->text();
}

void TextField::SetText(const QString& text) {
    Edit()->setText(text);
}

PushButton::PushButton() : Control(std::make_unique<QPushButton>()) {
    QObject::connect(Button(), &QAbstractButton::clicked, Button(),
                     [this] { Raise(ControlEvent::Action); });
}

QPushButton* PushButton::Button() const {
    return static_cast<QPushButton*>(Widget());
}

void PushButton::Apply(const PushButtonSettings& settings) {
    ApplyCommon(settings.common);
    QPushButton* button = Button();
    button->setText(settings.caption);
    button->setAutoDefault(false);
    button->setDefault(settings.isDefault);
    cancel_ = settings.isCancel;
}

bool PushButton::IsDefault() const {
    return Button()->isDefault();
}

void PushButton::Push() {
    if (Button()->isEnabled()) {
        Button()->click();
    }
}

}  // namespace lwfw
