/*
 * Builds the configuration window and moves data between its controls and a ClientSettings object.
 * The constructor only registers handlers; opening the window then runs Layout, CreateControls and
 * Open in turn, and Open relies on the controls already being there. Open loads the settings into
 * the fields and radio buttons, and Save copies them back and writes the file. Controls and menu
 * items are found by name at each use, so the strings in the accessors must match those used at
 * creation. The free function at the end hands out the window that is open, or opens a new one.
 */
#include "winMain.h"

#include "framework/Application.h"
#include "framework/Errors.h"
#include "mnuMain.h"

using namespace Qt::StringLiterals;

namespace {

using lwfw::ControlEvent;
using lwfw::ControlSettings;

// Tab stop, enabled, visible, plain system font and no help tag are the defaults of
// ControlSettings.
ControlSettings Common(int left, int top, int width, int height, int tabIndex, bool lockLeft,
                       bool lockRight, bool lockTop, bool lockBottom) {
    ControlSettings settings;
    settings.left = left;
    settings.top = top;
    settings.width = width;
    settings.height = height;
    settings.tabIndex = tabIndex;
    settings.lockLeft = lockLeft;
    settings.lockRight = lockRight;
    settings.lockTop = lockTop;
    settings.lockBottom = lockBottom;
    return settings;
}

// Locked on the left, right and top, so the control keeps its margins and grows with the window: a
// width of 460 in a window 500 wide becomes 560 at 600.
ControlSettings Stretching(int left, int top, int width, int height, int tabIndex) {
    return Common(left, top, width, height, tabIndex, true, true, true, false);
}

// Locked only on the right and bottom, so the control keeps its size and moves with that corner: a
// left of 400 in a window 500 wide becomes 500 at 600.
ControlSettings BottomRight(int left, int top, int width, int height, int tabIndex) {
    // The four flags are positional, in the order left, right, top, bottom; the compiler would not
    // notice two of them swapped.
    return Common(left, top, width, height, tabIndex, false, true, false, true);
}

}  // namespace

winMain::winMain() : lwfw::Window(kClassName) {
    // The lambdas run after construction has finished, so their virtual calls reach the overrides
    // of a derived class. Calling Layout or CreateControls straight from this constructor would
    // not.
    Implement(lwfw::WindowEvent::Layout, [this] { Layout(); });
    Implement(lwfw::WindowEvent::CreateControls, [this] { CreateControls(); });
    Implement(lwfw::WindowEvent::Open, [this] { Event_Open(); });
}

winMain::~winMain() = default;

void winMain::Layout() {
    {
        // Takes a share of the menu bar and moves it into the window, which then holds the bar
        // through its own reference. The word class is needed because the function mnuMain hides
        // the type of that name.
        std::shared_ptr<class mnuMain> bar = mnuMain();
        SetMenuBar(std::move(bar));
    }
    lwfw::WindowSettings settings;
    settings.title = u"Ledgerwell® Client Configuration"_s;
    settings.width = 500;
    settings.height = 186;
    settings.minWidth = 500;
    settings.minHeight = 186;
    settings.maxWidth = 32000;
    // Equal to the minimum height, so although the window is resizable only its width can change.
    settings.maxHeight = 186;
    settings.resizable = true;
    settings.closeButton = true;
    settings.minimiseButton = true;
    settings.maximiseButton = false;
    settings.fullScreen = false;
    settings.centred = true;
    settings.menuBarVisible = true;
    settings.visible = true;
    // Everything is collected first and applied in one call, so a setting added later has to be
    // filled in above this line.
    ApplySettings(settings);
}

void winMain::CreateControls() {
    CreateControls0();
}

// Each control goes through the same steps: add it under its name, apply its settings, then bind
// its handlers. Binding last means that no handler is attached yet while the settings are applied.
// The tab indexes run from 0 to 5 in the order of creation, and a new control has to fit into that
// sequence.
void winMain::CreateControls0() {
    auto& webservice =
        AddControl(u"rbDestinationTypeWebservice"_s, std::make_unique<lwfw::RadioButton>());
    lwfw::RadioButtonSettings webserviceSettings;
    webserviceSettings.common = Stretching(20, 14, 460, 20, 0);
    webserviceSettings.caption = u"Send to webservice"_s;
    webservice.Apply(webserviceSettings);
    // Raised also when Event_Open switches the button on in code, not just by a click.
    webservice.Bind(ControlEvent::Action, [this] { rbDestinationTypeWebservice_Action(); });

    auto& url = AddControl(u"txtDestinationURL"_s, std::make_unique<lwfw::TextField>());
    lwfw::TextFieldSettings urlSettings;
    // Indented by 25 against the radio button above, but with the same right edge: 45 + 435 and 20
    // + 460 both give 480.
    urlSettings.common = Stretching(45, 46, 435, 22, 1);
    urlSettings.cueText = u"Enter URL to Ledgerwell Webservice"_s;
    url.Apply(urlSettings);

    auto& directory =
        AddControl(u"rbDestinationTypeDirectory"_s, std::make_unique<lwfw::RadioButton>());
    lwfw::RadioButtonSettings directorySettings;
    directorySettings.common = Stretching(20, 80, 460, 20, 2);
    directorySettings.caption = u"Save to directory"_s;
    directory.Apply(directorySettings);
    directory.Bind(ControlEvent::Action, [this] { rbDestinationTypeDirectory_Action(); });

    auto& path = AddControl(u"txtDestinationPath"_s, std::make_unique<lwfw::TextField>());
    lwfw::TextFieldSettings pathSettings;
    pathSettings.common = Stretching(45, 112, 435, 22, 3);
    pathSettings.cueText = u"Enter path to directory"_s;
    path.Apply(pathSettings);

    auto& save = AddControl(u"btnSave"_s, std::make_unique<lwfw::PushButton>());
    lwfw::PushButtonSettings saveSettings;
    saveSettings.common = BottomRight(308, 146, 80, 20, 4);
    saveSettings.caption = u"Save"_s;
    // Makes Return and Enter press Save from the other controls too.
    saveSettings.isDefault = true;
    save.Apply(saveSettings);
    save.Bind(ControlEvent::Action, [this] { btnSave_Action(); });

    auto& close = AddControl(u"btnClose"_s, std::make_unique<lwfw::PushButton>());
    lwfw::PushButtonSettings closeSettings;
    closeSettings.common = BottomRight(400, 146, 80, 20, 5);
    closeSettings.caption = u"Close"_s;
    // Makes Escape press this button.
    closeSettings.isCancel = true;
    close.Apply(closeSettings);
    close.Bind(ControlEvent::Action, [this] { btnClose_Action(); });
    // Action and Close are separate events of the button: the first asks the window to close, the
    // second follows from the closing and ends the run.
    close.Bind(ControlEvent::Close, [this] { btnClose_Close(); });
}

// Runs once the controls exist, since the accessors throw for a missing control.
void winMain::Event_Open() {
    Settings = std::make_unique<ClientSettings>();
    ClientSettings& settings = *Settings;
    // Without a file the new object keeps its defaults, and these are what the window shows.
    if (settings.FileSettingsExists()) {
        settings.LoadFromFile();
    }
    txtDestinationURL().SetText(settings.DestinationURL());
    txtDestinationPath().SetText(settings.DestinationPath());
    // Switching a button on raises its Action, which enables its own field, disables the other and
    // moves the focus. Setting a value of false raises none, so with an unknown delivery type in
    // the file neither handler runs and both fields stay enabled.
    rbDestinationTypeWebservice().SetValue(settings.IsDestinationWebservice());
    rbDestinationTypeDirectory().SetValue(settings.IsDestinationDirectory());
}

void winMain::rbDestinationTypeWebservice_Action() {
    // The field has to be enabled before it is given the focus, because a disabled widget cannot
    // take it. The text of the disabled field is left alone, so switching back brings it up again.
    txtDestinationURL().SetEnabled(true);
    txtDestinationPath().SetEnabled(false);
    txtDestinationURL().SetFocus();
}

void winMain::rbDestinationTypeDirectory_Action() {
    txtDestinationPath().SetEnabled(true);
    txtDestinationURL().SetEnabled(false);
    txtDestinationPath().SetFocus();
}

void winMain::btnSave_Action() {
    SetMouseCursor(lwfw::MouseCursor::Wait);
    // Settings is created by Event_Open, so saving before the window has been opened ends here
    // with an exception.
    if (!Settings) {
        throw lwfw::NilObjectError("The window holds no settings");
    }
    ClientSettings& settings = *Settings;
    settings.SetIsDestinationWebservice(rbDestinationTypeWebservice().Value());
    // Both texts are stored whichever delivery type is chosen, so the value of the disabled field
    // is kept in the settings as well.
    settings.SetDestinationURL(txtDestinationURL().Text());
    settings.SetIsDestinationDirectory(rbDestinationTypeDirectory().Value());
    settings.SetDestinationPath(txtDestinationPath().Text());
    // Comes after all four values have been copied, so the file receives the complete state of the
    // window.
    settings.SaveToFile();
    SetMouseCursor(lwfw::MouseCursor::StandardPointer);
}

void winMain::btnClose_Action() {
    // Only closes the window. The run ends through btnClose_Close, so the call to Quit stays in
    // one place.
    Close();
}

void winMain::btnClose_Close() {
    lwfw::Quit(0);
}

// Throws if Layout has not yet given the window a bar; otherwise the result of the lookup is
// passed on as it is.
lwfw::MenuItem* winMain::MenuItemNamed(QStringView name) const {
    lwfw::MenuBar* bar = GetMenuBar();
    if (bar == nullptr) {
        throw lwfw::NilObjectError("The window has no menu bar");
    }
    return bar->FindItem(name);
}

// This and the accessors below search the bar on each call and cache nothing. The strings must
// equal the names given to the items in the menu bar, and a typing error would show up only at run
// time.
lwfw::MenuItem* winMain::EditMenu() {
    return MenuItemNamed(u"EditMenu");
}
lwfw::MenuItem* winMain::EditSelectAll() {
    return MenuItemNamed(u"EditSelectAll");
}
lwfw::MenuItem* winMain::UntitledMenu0() {
    return MenuItemNamed(u"UntitledMenu0");
}
lwfw::MenuItem* winMain::EditClear() {
    return MenuItemNamed(u"EditClear");
}
lwfw::MenuItem* winMain::EditPaste() {
    return MenuItemNamed(u"EditPaste");
}
lwfw::MenuItem* winMain::EditCopy() {
    return MenuItemNamed(u"EditCopy");
}
lwfw::MenuItem* winMain::EditCut() {
    return MenuItemNamed(u"EditCut");
}
lwfw::MenuItem* winMain::UntitledMenu1() {
    return MenuItemNamed(u"UntitledMenu1");
}
lwfw::MenuItem* winMain::EditUndo() {
    return MenuItemNamed(u"EditUndo");
}
lwfw::MenuItem* winMain::FileMenu() {
    return MenuItemNamed(u"FileMenu");
}
lwfw::QuitMenuItem* winMain::FileQuit() {
    // The cast gives null when the item found is not a QuitMenuItem, so a caller should test the
    // result before using it.
    return dynamic_cast<lwfw::QuitMenuItem*>(MenuItemNamed(u"FileQuit"));
}

// Both the name and the template type in these accessors have to agree with what CreateControls0
// added; renaming a control means changing both places and the member table below.
lwfw::RadioButton& winMain::rbDestinationTypeWebservice() const {
    return ControlNamed<lwfw::RadioButton>(u"rbDestinationTypeWebservice");
}
lwfw::TextField& winMain::txtDestinationURL() const {
    return ControlNamed<lwfw::TextField>(u"txtDestinationURL");
}
lwfw::RadioButton& winMain::rbDestinationTypeDirectory() const {
    return ControlNamed<lwfw::RadioButton>(u"rbDestinationTypeDirectory");
}
lwfw::TextField& winMain::txtDestinationPath() const {
    return ControlNamed<lwfw::TextField>(u"txtDestinationPath");
}
lwfw::PushButton& winMain::btnSave() const {
    return ControlNamed<lwfw::PushButton>(u"btnSave");
}
lwfw::PushButton& winMain::btnClose() const {
    return ControlNamed<lwfw::PushButton>(u"btnClose");
}

// Describes the class as data for the framework. The record is built on the first call, and later
// calls return the same object.
const lwfw::ClassRecord& winMain::ClassRecord() {
    using lwfw::MemberKind;
    using lwfw::Scope;
    constexpr Scope pub = Scope::Public;
    // Static like the record itself, so the table lives as long as the record that is built from
    // it. The entries are plain text that the compiler does not compare with the class, so a
    // renamed or added member must be entered by hand; the hidden method is listed with a leading
    // underscore that its C++ name lacks.
    static constexpr lwfw::MemberEntry kMembers[] = {
        {"Layout", MemberKind::Method, "", pub, ""},
        {"CreateControls", MemberKind::Method, "", pub, ""},
        {"_CreateControls0", MemberKind::Method, "", pub, "Hidden"},
        {"rbDestinationTypeWebservice", MemberKind::Control, "RadioButton", pub, ""},
        {"txtDestinationURL", MemberKind::Control, "TextField", pub, ""},
        {"rbDestinationTypeDirectory", MemberKind::Control, "RadioButton", pub, ""},
        {"txtDestinationPath", MemberKind::Control, "TextField", pub, ""},
        {"btnSave", MemberKind::Control, "PushButton", pub, ""},
        {"btnClose", MemberKind::Control, "PushButton", pub, ""},
        {"rbDestinationTypeWebservice_Action", MemberKind::Method, "", pub, ""},
        {"rbDestinationTypeDirectory_Action", MemberKind::Method, "", pub, ""},
        {"btnSave_Action", MemberKind::Method, "", pub, ""},
        {"btnClose_Action", MemberKind::Method, "", pub, ""},
        {"btnClose_Close", MemberKind::Method, "", pub, ""},
        {"EditMenu", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditSelectAll", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"UntitledMenu0", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditClear", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditPaste", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditCopy", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditCut", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"UntitledMenu1", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"EditUndo", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"FileMenu", MemberKind::MenuAccessor, "MenuItem", pub, ""},
        {"FileQuit", MemberKind::MenuAccessor, "QuitMenuItem", pub, ""},
        {"Event_Open", MemberKind::Method, "", pub, ""},
        {"Settings", MemberKind::Property, "ClientSettings", pub, ""},
    };
    // These are the three events for which the constructor registers handlers; the two places have
    // to be kept in step.
    static constexpr std::string_view kEvents[] = {"Layout", "CreateControls", "Open"};
    static const lwfw::ClassRecord kRecord{kClassName, "Window", Scope::Public, kMembers, kEvents};
    return kRecord;
}

class winMain& winMain() {
    // The cast gives null both when no window is found and when the one found has another type,
    // and either case leads to a new window. A derived window registered under the same class name
    // is accepted as well.
    if (auto* open = dynamic_cast<class winMain*>(lwfw::FindOpenWindow(winMain::kClassName))) {
        return *open;
    }
    // OpenWindow takes ownership and returns a reference to the base class. The static cast is
    // valid because the object was created as this very type in the same expression. Callers must
    // not delete the window.
    return static_cast<class winMain&>(lwfw::OpenWindow(std::make_unique<class winMain>()));
}
