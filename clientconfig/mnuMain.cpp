/*
 * Builds the menu bar in code and hands out one shared bar. The first request constructs it; the
 * constructor runs the File step, then the Edit step, and each item passes through BuildItem,
 * which sets it up before the bar or its parent menu takes it over. After a release the next
 * request builds a new bar.
 */
#include "mnuMain.h"

#include "framework/Errors.h"

using namespace Qt::StringLiterals;

namespace {

// Kept inside the function, so it is made on first use, whatever order the program's static
// objects are initialised in.
std::shared_ptr<class mnuMain>& SharedInstance() {
    static std::shared_ptr<class mnuMain> instance;
    return instance;
}

// The builders' steps for one item. `parent` empty: the item is a menu of the bar itself. An
// empty shortcut is the same as none, so separators simply pass an empty one.
void BuildItem(lwfw::MenuBar& bar, std::unique_ptr<lwfw::MenuItem> item, const QString& name,
               const QString& caption, const QString& shortcut, const QString& parent) {
    // Each item is new, but like every object it is checked before its first use.
    if (!item) {
        throw lwfw::NilObjectError("No menu item for " + name.toStdString());
    }
    // Everything is set before the move, since `item` is empty once the bar or a menu has taken
    // it.
    item->SetName(name);
    item->SetAutoEnable(true);
    item->SetCaption(caption);
    item->SetShortcut(shortcut);
    if (parent.isEmpty()) {
        bar.Append(std::move(item));
        return;
    }
    // Found by name, so a menu is built before its items: FileMenu goes in first, then FileQuit
    // names it as parent.
    lwfw::MenuItem* menu = bar.Child(parent);
    if (menu == nullptr) {
        throw lwfw::NilObjectError("Menu \"" + parent.toStdString() + "\" not found");
    }
    menu->Append(std::move(item));
}

void BuildPlain(lwfw::MenuBar& bar, const QString& name, const QString& caption,
                const QString& shortcut, const QString& parent) {
    BuildItem(bar, std::make_unique<lwfw::MenuItem>(), name, caption, shortcut, parent);
}

void BuildSeparator(lwfw::MenuBar& bar, const QString& name, const QString& parent) {
    BuildItem(bar, std::make_unique<lwfw::MenuItem>(), name, u"-"_s, QString(), parent);
}

}  // namespace

mnuMain::mnuMain() {
    // Inside a constructor a virtual call reaches this class's own version, so a derived class's
    // override would not run here.
    Constructor();
}

void mnuMain::Constructor() {
    Untitled0();
    Untitled1();
}

void mnuMain::Untitled0() {
    BuildPlain(*this, u"FileMenu"_s, u"&File"_s, QString(), QString());
    BuildItem(*this, std::make_unique<lwfw::QuitMenuItem>(), u"FileQuit"_s, u"&Quit"_s, u"Cmd+Q"_s,
              u"FileMenu"_s);
}

void mnuMain::Untitled1() {
    const QString edit = u"EditMenu"_s;
    BuildPlain(*this, edit, u"&Edit"_s, QString(), QString());
    BuildPlain(*this, u"EditUndo"_s, u"&Undo"_s, u"Cmd+Z"_s, edit);
    BuildSeparator(*this, u"UntitledMenu1"_s, edit);
    BuildPlain(*this, u"EditCut"_s, u"Cu&t"_s, u"Cmd+X"_s, edit);
    BuildPlain(*this, u"EditCopy"_s, u"&Copy"_s, u"Cmd+C"_s, edit);
    BuildPlain(*this, u"EditPaste"_s, u"&Paste"_s, u"Cmd+V"_s, edit);
    BuildPlain(*this, u"EditClear"_s, u"&Delete"_s, QString(), edit);
    BuildSeparator(*this, u"UntitledMenu0"_s, edit);
    BuildPlain(*this, u"EditSelectAll"_s, u"Select &All"_s, u"Cmd+A"_s, edit);
}

const lwfw::ClassRecord& mnuMain::ClassRecord() {
    using lwfw::MemberKind;
    using lwfw::Scope;
    static constexpr lwfw::MemberEntry kMembers[] = {
        {"Untitled0", MemberKind::Method, "", Scope::Public, ""},
        {"Untitled1", MemberKind::Method, "", Scope::Public, ""},
        {"Constructor", MemberKind::Method, "", Scope::Public, ""},
    };
    static const lwfw::ClassRecord kRecord{
        "mnuMain.mnuMain", "MenuBar", Scope::Public, kMembers, {}};
    return kRecord;
}

// Drops this one reference only; a caller that still holds the pointer keeps its bar alive, and
// the next request then gives a different one.
void mnuMain::ReleaseSharedInstance() {
    SharedInstance().reset();
}

std::shared_ptr<class mnuMain> mnuMain() {
    auto& instance = SharedInstance();
    if (!instance) {
        instance = std::make_shared<class mnuMain>();
    }
    return instance;
}
