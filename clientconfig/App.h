// The application object and the program's start-up chain.
#pragma once

#include "framework/Application.h"
#include "framework/ClassRecord.h"

// The framework's default application object; the class adds nothing.
class App : public lwfw::Application {
  public:
    static const lwfw::ClassRecord& ClassRecord();
};

// Class registration: the framework's classes, then App, winMain, mnuMain, ClientSettings.
void RegisterClasses();
// Runs Startup inside the framework's initialisation, then the event loop. An error out of
// either goes to the handler for unhandled errors, and Main returns normally.
void Main();
// File types, the application object, menu handlers, the default window.
void Startup();
// The program declares no file types.
void InitFileTypes();
// Creates the App object with the shared menu bar and registers it.
void NewAppInstance();
// The application object serves no menu item of its own.
void ApplicationAddMenuHandlers();
// Opens the window.
void MakeDefaultView();
// Finalisation: the framework's module-level objects, then the shared menu bar last.
void Finalise();
