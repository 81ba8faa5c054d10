// The program's one menu bar: File (Quit) and Edit (Undo; Cut, Copy, Paste, Delete; Select All).
#pragma once

#include <memory>

#include "framework/ClassRecord.h"
#include "framework/Menu.h"

class mnuMain : public lwfw::MenuBar {
  public:
    // Builds every menu through Constructor().
    mnuMain();

    // Untitled0, then Untitled1.
    virtual void Constructor();
    // The File menu and its Quit item.
    virtual void Untitled0();
    // The Edit menu and its eight items.
    virtual void Untitled1();

    static const lwfw::ClassRecord& ClassRecord();
    // Finalisation drops the shared instance; the next request builds a new one.
    static void ReleaseSharedInstance();
};

// The shared instance: built on the first call, the same object afterwards. Named like the
// class, so after this line the type is spelled `class mnuMain`.
std::shared_ptr<mnuMain> mnuMain();
