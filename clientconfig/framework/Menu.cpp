/*
 * Turns a tree of menu items into Qt menus and carries out a chosen item. MakeMenuBarWidget makes
 * one menu per top-level item and AddItems descends from there, so the widgets are a snapshot:
 * later changes to captions, shortcuts or children do not reach them. Each action keeps a
 * reference to its item and calls Choose through it, so the item tree has to stay alive as long as
 * the actions.
 */
#include "framework/Menu.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "framework/Application.h"
#include "framework/Errors.h"

using namespace Qt::StringLiterals;

namespace lwfw {

namespace {

void AddItems(QMenu& menu, MenuItem& parent) {
    for (std::size_t i = 0; i < parent.Count(); ++i) {
        MenuItem& item = parent.Item(i);
        // Tested before the children, so a "-" item that has children shows as a line and its
        // children are left out.
        if (item.IsSeparator()) {
            menu.addSeparator()->setObjectName(item.Name());
            continue;
        }
        if (item.Count() > 0) {
            QMenu* sub = menu.addMenu(item.Caption());
            sub->setObjectName(item.Name());
            AddItems(*sub, item);
            continue;
        }
        QAction* action = menu.addAction(item.Caption());
        action->setObjectName(item.Name());
        action->setShortcut(ShortcutKeys(item.Shortcut()));
        action->setEnabled(item.AutoEnable());
        if (dynamic_cast<QuitMenuItem*>(&item) != nullptr) {
            action->setMenuRole(QAction::QuitRole);
        }
        QObject::connect(action, &QAction::triggered, action,
                         [&item] { RunGuarded([&item] { item.Choose(); }); });
    }
}

}  // namespace

MenuItem::~MenuItem() = default;

bool MenuItem::IsSeparator() const {
    return caption_ == u"-"_s;
}

MenuItem& MenuItem::Append(std::unique_ptr<MenuItem> child) {
    if (!child) {
        throw NilObjectError("No menu item to append");
    }
    children_.push_back(std::move(child));
    return *children_.back();
}

MenuItem* MenuItem::Child(QStringView name) const {
    for (const auto& child : children_) {
        if (child->Name() == name) {
            return child.get();
        }
    }
    return nullptr;
}

// Depth first: an item's descendants are searched before its next sibling, so with children A and
// X, where A holds another X, the one inside A is found.
MenuItem* MenuItem::FindItem(QStringView name) const {
    for (const auto& child : children_) {
        if (child->Name() == name) {
            return child.get();
        }
        if (MenuItem* found = child->FindItem(name)) {
            return found;
        }
    }
    return nullptr;
}

void QuitMenuItem::Choose() {
    QuitAction();
}

QKeySequence ShortcutKeys(const QString& text) {
    QString keys = text;
    // "Cmd+Q" becomes "Ctrl+Q": three letters are replaced and the plus stays. Only a leading
    // "Cmd+" is recognised.
    if (keys.startsWith(u"Cmd+"_s, Qt::CaseInsensitive)) {
        keys.replace(0, 3, u"Ctrl"_s);
    }
    return QKeySequence::fromString(keys, QKeySequence::PortableText);
}

void MenuItem::Choose() {
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (field == nullptr) {
        return;
    }
    if (name_ == u"EditUndo") {
        field->undo();
    } else if (name_ == u"EditCut") {
        field->cut();
    } else if (name_ == u"EditCopy") {
        field->copy();
    } else if (name_ == u"EditPaste") {
        field->paste();
    } else if (name_ == u"EditClear") {
        // Deletes the selection, or the character after the cursor when nothing is selected.
        field->del();
    } else if (name_ == u"EditSelectAll") {
        field->selectAll();
    }
}

std::unique_ptr<QMenuBar> MakeMenuBarWidget(MenuBar& bar) {
    auto widget = std::make_unique<QMenuBar>();
    for (std::size_t i = 0; i < bar.Count(); ++i) {
        MenuItem& item = bar.Item(i);
        QMenu* menu = widget->addMenu(item.Caption());
        menu->setObjectName(item.Name());
        AddItems(*menu, item);
    }
    return widget;
}

}  // namespace lwfw
