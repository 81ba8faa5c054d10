#include "App.h"

#include <functional>
#include <memory>

#include "ClientSettings.h"
#include "framework/Errors.h"
#include "mnuMain.h"
#include "winMain.h"

const lwfw::ClassRecord& App::ClassRecord() {
    static const lwfw::ClassRecord kRecord{"App", "Application", lwfw::Scope::Public, {}, {}};
    return kRecord;
}

void RegisterClasses() {
    lwfw::RegisterFrameworkClasses();
    lwfw::RegisterClass(App::ClassRecord().name);
    lwfw::RegisterClass(winMain::ClassRecord().name);
    lwfw::RegisterClass(mnuMain::ClassRecord().name);
    lwfw::RegisterClass(ClientSettings::MemberTable().name);
}

void Main() {
    try {
        {
            const std::function<void()> startup = Startup;
            lwfw::Initialise(startup);
        }
        lwfw::RunEventLoop();
    } catch (...) {
        lwfw::HandleUnhandledError(std::current_exception());
    }
}

void Startup() {
    // Qt's classes need no binding; the XML library wants its set-up before the first document.
    lwfw::LoadXmlSupport();
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
    MakeDefaultView();
}

void InitFileTypes() {}

void NewAppInstance() {
    auto app = std::make_unique<App>();
    // Never null here, but the program checks every object before its first use.
    if (!app) {
        throw lwfw::NilObjectError("No application object");
    }
    {
        std::shared_ptr<class mnuMain> bar = mnuMain();
        app->SetMenuBar(std::move(bar));
    }
    lwfw::RegisterApplication(std::move(app));
}

void ApplicationAddMenuHandlers() {}

void MakeDefaultView() {
    static_cast<void>(winMain());
}

void Finalise() {
    lwfw::ReleaseModuleObjects();
    mnuMain::ReleaseSharedInstance();
}
