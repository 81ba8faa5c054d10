// The menu bar: its items in order, the shared instance and the bar as a window shows it.
#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "GuiTestSupport.h"
#include "mnuMain.h"

using namespace Qt::StringLiterals;

namespace {

// One expected menu item. The strings are plain UTF-16 literals, turned into QString only when
// compared.
struct ItemRow {
    const char16_t* name;
    const char16_t* caption;
    const char16_t* shortcut;
    bool separator;
};

// Compared by index, so the order is part of the expectation. Other tests lean on it too: the
// lookup test takes EditCopy as item 3, and the key list in windowShowsTheBar needs one entry for
// each row here.
const ItemRow kEditItems[] = {
    {u"EditUndo", u"&Undo", u"Cmd+Z", false},   {u"UntitledMenu1", u"-", u"", true},
    {u"EditCut", u"Cu&t", u"Cmd+X", false},     {u"EditCopy", u"&Copy", u"Cmd+C", false},
    {u"EditPaste", u"&Paste", u"Cmd+V", false}, {u"EditClear", u"&Delete", u"", false},
    {u"UntitledMenu0", u"-", u"", true},        {u"EditSelectAll", u"Select &All", u"Cmd+A", false},
};

}  // namespace

class MenuTest : public QObject {
    Q_OBJECT

    std::unique_ptr<cfgtest::UnexpectedBoxGuard> guard_;

  private slots:
    void init() { guard_ = std::make_unique<cfgtest::UnexpectedBoxGuard>(); }
    void cleanup() {
        // Drops the shared bar so that the next test builds its own and does not depend on what
        // ran before.
        mnuMain::ReleaseSharedInstance();
        cfgtest::EndBoxGuard(guard_);
    }

    void barHoldsFileThenEdit() {
        const auto bar = mnuMain();
        QCOMPARE(bar->Count(), 2u);
        QCOMPARE(bar->Item(0).Name(), u"FileMenu"_s);
        QCOMPARE(bar->Item(0).Caption(), u"&File"_s);
        QCOMPARE(bar->Item(1).Name(), u"EditMenu"_s);
        QCOMPARE(bar->Item(1).Caption(), u"&Edit"_s);
        for (std::size_t i = 0; i < bar->Count(); ++i) {
            QVERIFY(bar->Item(i).Shortcut().isEmpty());
        }

        const lwfw::MenuItem& file = bar->Item(0);
        QCOMPARE(file.Count(), 1u);
        QCOMPARE(file.Item(0).Name(), u"FileQuit"_s);
        QCOMPARE(file.Item(0).Caption(), u"&Quit"_s);
        QCOMPARE(file.Item(0).Shortcut(), u"Cmd+Q"_s);
        // Name and caption alone would not tell a plain item from the quitting one, so the type is
        // checked as well. The pointer form of the cast gives null on a mismatch instead of
        // throwing.
        QVERIFY(dynamic_cast<const lwfw::QuitMenuItem*>(&file.Item(0)) != nullptr);

        const lwfw::MenuItem& edit = bar->Item(1);
        // A failed QCOMPARE leaves the test, so this check also keeps the loop from reading past
        // the end of kEditItems.
        QCOMPARE(edit.Count(), std::size(kEditItems));
        for (std::size_t i = 0; i < edit.Count(); ++i) {
            const lwfw::MenuItem& item = edit.Item(i);
            const ItemRow& row = kEditItems[i];
            QCOMPARE(item.Name(), QString::fromUtf16(row.name));
            QCOMPARE(item.Caption(), QString::fromUtf16(row.caption));
            QCOMPARE(item.Shortcut(), QString::fromUtf16(row.shortcut));
            QCOMPARE(item.IsSeparator(), row.separator);
            QVERIFY(item.AutoEnable());
            QCOMPARE(item.Count(), 0u);
            QVERIFY(dynamic_cast<const lwfw::QuitMenuItem*>(&item) == nullptr);
        }
    }

    void sharedInstanceIsBuiltOnce() {
        const auto first = mnuMain();
        const auto second = mnuMain();
        QCOMPARE(first.get(), second.get());
        // If the second call filled the same object again, the bar would hold more than its two
        // menus.
        QCOMPARE(second->Count(), 2u);
        QCOMPARE(second->Item(1).Count(), std::size(kEditItems));

        // The word class is needed because the function mnuMain hides the class of the same name.
        const std::weak_ptr<class mnuMain> released = first;
        mnuMain::ReleaseSharedInstance();
        // Because first keeps the old bar alive, the new one cannot be given the same address, and
        // comparing the two pointers below really proves a rebuild.
        QVERIFY(!released.expired());  // still held here
        const auto third = mnuMain();
        QVERIFY(third.get() != first.get());
    }

    void lookupSearchesEveryDepth() {
        const auto bar = mnuMain();
        lwfw::MenuItem* quit = bar->FindItem(u"FileQuit");
        QVERIFY(quit != nullptr);
        QCOMPARE(quit, &bar->Item(0).Item(0));
        QCOMPARE(bar->FindItem(u"EditCopy"), &bar->Item(1).Item(3));
        QCOMPARE(bar->FindItem(u"EditMenu"), &bar->Item(1));
        QVERIFY(bar->Child(u"FileQuit") == nullptr);  // a direct child only
        // The item captioned Delete is named EditClear, so a made-up name close to its caption
        // must find nothing.
        QVERIFY(bar->FindItem(u"EditDelete") == nullptr);
    }

    void windowShowsTheBar() {
        const auto bar = mnuMain();
        // Declared after bar, so the widget is destroyed before the items it was made from.
        const std::unique_ptr<QMenuBar> widget = lwfw::MakeMenuBarWidget(*bar);
        const QList<QAction*> menus = widget->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), u"&File"_s);
        QCOMPARE(menus[1]->text(), u"&Edit"_s);

        const QList<QAction*> file = menus[0]->menu()->actions();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]->objectName(), u"FileQuit"_s);
        // Cmd in the item's shortcut text becomes Qt::CTRL, which Qt maps to the Command key on
        // macOS and to Ctrl elsewhere.
        QCOMPARE(file[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(file[0]->menuRole(), QAction::QuitRole);

        // Runs parallel to kEditItems. The empty entries at 1, 5 and 6 are the first separator,
        // Delete and the second separator.
        const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_Z),
                                     {},
                                     QKeySequence(Qt::CTRL | Qt::Key_X),
                                     QKeySequence(Qt::CTRL | Qt::Key_C),
                                     QKeySequence(Qt::CTRL | Qt::Key_V),
                                     {},
                                     {},
                                     QKeySequence(Qt::CTRL | Qt::Key_A)};
        const QList<QAction*> edit = menus[1]->menu()->actions();
        QCOMPARE(edit.size(), int(std::size(kEditItems)));
        for (int i = 0; i < edit.size(); ++i) {
            const ItemRow& row = kEditItems[i];
            QCOMPARE(edit[i]->objectName(), QString::fromUtf16(row.name));
            QCOMPARE(edit[i]->isSeparator(), row.separator);
            if (!row.separator) {
                QCOMPARE(edit[i]->text(), QString::fromUtf16(row.caption));
                QVERIFY(edit[i]->isEnabled());
            }
            QCOMPARE(edit[i]->shortcut(), keys[i]);
        }
    }

    void editItemsActOnTheFocusedField() {
        const auto bar = mnuMain();
        const std::unique_ptr<QMenuBar> widget = lwfw::MakeMenuBarWidget(*bar);
        QWidget window;
        auto* field = new QLineEdit(u"Files"_s, &window);
        window.show();
        // Keyboard focus takes effect only in an active window, and the edit items are meant to
        // find the focused field.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // Finds the action by object name, which is the item's name, and triggers it without
        // opening a menu. A disabled action would ignore the trigger, so the items have to be
        // enabled for the steps below to work.
        const auto choose = [&](const char* name) {
            widget->findChild<QAction*>(QString::fromLatin1(name))->trigger();
        };

        choose("EditSelectAll");
        QCOMPARE(field->selectedText(), u"Files"_s);
        choose("EditCut");
        QCOMPARE(field->text(), QString());
        // Cut left "Files" on the clipboard, so two pastes give "FilesFiles". Undo then takes back
        // just the second one.
        choose("EditPaste");
        choose("EditPaste");
        QCOMPARE(field->text(), u"FilesFiles"_s);
        choose("EditUndo");
        QCOMPARE(field->text(), u"Files"_s);
        choose("EditSelectAll");
        choose("EditClear");
        QCOMPARE(field->text(), QString());
        // A different word from the one cut earlier, so the clipboard check at the end cannot pass
        // on what Cut left there.
        field->setText(u"Data"_s);
        choose("EditSelectAll");
        choose("EditCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Data"_s);
    }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
