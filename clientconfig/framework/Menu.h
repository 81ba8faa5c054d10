// Menu items and menu bars. A bar is an item whose children are its menus; each child may hold
// children again. Windows show a bar through the toolkit's widgets (MakeMenuBarWidget).
#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

class QMenuBar;

namespace lwfw {

class MenuItem {
  public:
    MenuItem() = default;
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool on) { autoEnable_ = on; }
    // "&" marks the access key; "-" makes the item a separator.
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    // "Cmd+Q" and the like; empty: none.
    const QString& Shortcut() const { return shortcut_; }
    void SetShortcut(const QString& shortcut) { shortcut_ = shortcut; }
    bool IsSeparator() const;

    // Appends at the end of the children and gives the appended item.
    MenuItem& Append(std::unique_ptr<MenuItem> child);
    std::size_t Count() const { return children_.size(); }
    MenuItem& Item(std::size_t index) const { return *children_.at(index); }
    // The first direct child of that name, or null.
    MenuItem* Child(QStringView name) const;
    // The first item of that name among the children at every depth, or null.
    MenuItem* FindItem(QStringView name) const;

    // What choosing the item does. The standard edit items (EditUndo, EditCut, EditCopy,
    // EditPaste, EditClear, EditSelectAll) act on the focused text field; other plain items do
    // nothing of their own.
    virtual void Choose();

  private:
    QString name_;
    QString caption_;
    QString shortcut_;
    bool autoEnable_ = true;
    std::vector<std::unique_ptr<MenuItem>> children_;
};

// Choosing it runs the framework's quit action.
class QuitMenuItem : public MenuItem {
  public:
    void Choose() override;
};

class MenuBar : public MenuItem {};

// "Cmd+" stands for the toolkit's Ctrl, which is Command on a Mac.
QKeySequence ShortcutKeys(const QString& text);

// The toolkit's view of `bar`: one menu per top-level item; actions and menus carry the items'
// names as object names. The bar must outlive the widget.
std::unique_ptr<QMenuBar> MakeMenuBarWidget(MenuBar& bar);

}  // namespace lwfw
