// The configuration window: choice of web-service or directory delivery, the two text fields,
// Save and Close.
#pragma once

#include <memory>
#include <string_view>

#include "ClientSettings.h"
#include "framework/ClassRecord.h"
#include "framework/Controls.h"
#include "framework/Menu.h"
#include "framework/Window.h"

class winMain : public lwfw::Window {
  public:
    static constexpr std::string_view kClassName = "winMain.winMain";

    // Settings stays empty until the Open event fills it.
    winMain();
    ~winMain() override;

    // Filled by Event_Open; the window's only settings object.
    std::unique_ptr<ClientSettings> Settings;

    // The window event Layout: the shared menu bar, then the window settings.
    virtual void Layout();
    // The window event CreateControls: runs CreateControls0.
    virtual void CreateControls();
    // The six controls, in tab order, with their settings and handlers.
    virtual void CreateControls0();
    virtual void rbDestinationTypeWebservice_Action();
    virtual void rbDestinationTypeDirectory_Action();
    virtual void btnSave_Action();
    virtual void btnClose_Action();
    virtual void btnClose_Close();
    // The items of the window's menu bar by their names; NilObjectError without a bar.
    virtual lwfw::MenuItem* EditMenu();
    virtual lwfw::MenuItem* EditSelectAll();
    virtual lwfw::MenuItem* UntitledMenu0();
    virtual lwfw::MenuItem* EditClear();
    virtual lwfw::MenuItem* EditPaste();
    virtual lwfw::MenuItem* EditCopy();
    virtual lwfw::MenuItem* EditCut();
    virtual lwfw::MenuItem* UntitledMenu1();
    virtual lwfw::MenuItem* EditUndo();
    virtual lwfw::MenuItem* FileMenu();
    virtual lwfw::QuitMenuItem* FileQuit();
    // The window event Open: creates, loads and shows the settings.
    virtual void Event_Open();

    // The controls, looked up by name each time; NilObjectError when missing.
    lwfw::RadioButton& rbDestinationTypeWebservice() const;
    lwfw::TextField& txtDestinationURL() const;
    lwfw::RadioButton& rbDestinationTypeDirectory() const;
    lwfw::TextField& txtDestinationPath() const;
    lwfw::PushButton& btnSave() const;
    lwfw::PushButton& btnClose() const;

    static const lwfw::ClassRecord& ClassRecord();

  private:
    lwfw::MenuItem* MenuItemNamed(QStringView name) const;
};

// The shared instance: the open window of this class, or a new one, constructed and shown.
// Named like the class, so after this line the type is spelled `class winMain`.
winMain& winMain();
