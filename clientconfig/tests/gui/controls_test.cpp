// The framework's window and controls on their own: when a radio button raises Action, the
// Close events of a closing window, and errors that leave a handler.
#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <algorithm>
#include <new>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "framework/Application.h"
#include "framework/Window.h"

using namespace Qt::StringLiterals;

namespace {

// Two radio buttons "a" and "b", a field and a button, each counting its events.
class CountingWindow : public lwfw::Window {
  public:
    // Keyed by control name. A control that never raised Action has no entry, and value() then
    // gives 0, which the rows expecting no event compare against.
    QMap<QString, int> actions;
    // Names in the order the Close events arrive. A list rather than a count, so that a repeated
    // or misplaced event shows up in the comparison.
    QStringList closes;
    // Runs inside the Action handler of "push", after the event is counted, so a hook that throws
    // still leaves its push in the count. Left empty, a push is only counted.
    std::function<void()> onPush;

    CountingWindow() : lwfw::Window("CountingWindow") {
        Implement(lwfw::WindowEvent::Layout, [this] {
            lwfw::WindowSettings settings;
            settings.width = 300;
            settings.height = 120;
            ApplySettings(settings);
        });
        // The next top and tab index are carried from control to control: the tops are 10 for "a",
        // 40 for "b", 70 for the field and 100 for the button, with tab indexes 0 to 3.
        Implement(lwfw::WindowEvent::CreateControls, [this] {
            int top = 10;
            int tab = 0;
            for (const QString& name : {u"a"_s, u"b"_s}) {
                AddControl(name, std::make_unique<lwfw::RadioButton>());
                lwfw::RadioButtonSettings settings;
                settings.common.top = top;
                settings.common.tabIndex = tab++;
                settings.caption = name;
                ControlNamed<lwfw::RadioButton>(name).Apply(settings);
                top += 30;
            }
            AddControl(u"field"_s, std::make_unique<lwfw::TextField>());
            lwfw::TextFieldSettings field;
            field.common.top = top;
            field.common.tabIndex = tab++;
            field.cueText = u"cue"_s;
            ControlNamed<lwfw::TextField>(u"field").Apply(field);
            AddControl(u"push"_s, std::make_unique<lwfw::PushButton>());
            lwfw::PushButtonSettings push;
            push.common.top = top + 30;
            push.common.tabIndex = tab++;
            push.caption = u"Push"_s;
            ControlNamed<lwfw::PushButton>(u"push").Apply(push);
            // Binding waits until all four controls are added, so one loop covers them. Capturing
            // the reference by reference reaches the control itself, not the loop's local name, so
            // the handlers stay valid after each pass for as long as the control lives.
            for (std::size_t i = 0; i < ControlCount(); ++i) {
                lwfw::Control& control = ControlAt(i);
                control.Bind(lwfw::ControlEvent::Action, [this, &control] {
                    ++actions[control.Name()];
                    if (onPush && control.Name() == u"push"_s) {
                        onPush();
                    }
                });
                control.Bind(lwfw::ControlEvent::Close,
                             [this, &control] { closes << control.Name(); });
            }
        });
    }
    lwfw::RadioButton& A() { return ControlNamed<lwfw::RadioButton>(u"a"); }
    lwfw::RadioButton& B() { return ControlNamed<lwfw::RadioButton>(u"b"); }
};

// Ownership of the window goes to OpenWindow and the caller keeps a plain reference. The static
// cast holds because the object passed in is a CountingWindow.
CountingWindow& OpenCounting() {
    return static_cast<CountingWindow&>(lwfw::OpenWindow(std::make_unique<CountingWindow>()));
}

// Clicks 8 pixels from the left edge at half height, where the indicator is drawn. Without a
// position QTest clicks the middle of the widget, which in a wide radio button can fall to the
// right of both indicator and caption.
void ClickIndicator(const lwfw::Control& control) {
    QTest::mouseClick(control.Widget(), Qt::LeftButton, {},
                      QPoint(8, control.Widget()->height() / 2));
}

// How far the darkest pixel inside the field's frame stands from its background, which is
// read at the right end of the field, away from any text.
struct Look {
    QColor background;
    // A difference of lightness, from 0 for an empty field to 255 for black on white.
    int contrast = 0;
};

// Works on the rendered pixels, so it sees what the style really draws. The inset of 4 keeps the
// frame out: a 100 by 20 image is scanned over x 4 to 95 and y 4 to 15, with the background read
// at (95, 9).
Look LookOf(QWidget* field) {
    const QImage image = field->grab().toImage();
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    Look look;
    look.background = image.pixelColor(inside.right(), inside.center().y());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Pixels lighter than the background give a negative difference, which max drops.
            look.contrast = std::max(
                look.contrast, look.background.lightness() - image.pixelColor(x, y).lightness());
        }
    }
    return look;
}

// The Code steps go through SetValue, the other two through simulated mouse and key input.
enum class Step { CodeOn, CodeOff, UserChooses, SpaceKey, CodeOnOther };

}  // namespace

// Lets the test data table carry a Step. The macro has to stand at global scope, so it follows the
// end of the namespace.
Q_DECLARE_METATYPE(Step)

class ControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<cfgtest::UnexpectedBoxGuard> guard_;

  private slots:
    void init() { guard_ = std::make_unique<cfgtest::UnexpectedBoxGuard>(); }
    void cleanup() {
        // Releasing comes first so that it still happens under the guard.
        lwfw::ReleaseModuleObjects();
        cfgtest::EndBoxGuard(guard_);
    }

    // aActions counts only what the step itself raises. Setting "a" on counts even when it is
    // already on, while turning it off counts nothing, whether done directly or by setting "b" on.
    void radioAction_data() {
        QTest::addColumn<bool>("aWasOn");
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("aActions");
        QTest::addColumn<bool>("aOn");
        QTest::addColumn<bool>("bOn");
        QTest::newRow("code sets it on") << false << Step::CodeOn << 1 << true << false;
        QTest::newRow("code sets it on again") << true << Step::CodeOn << 1 << true << false;
        QTest::newRow("code sets it off") << true << Step::CodeOff << 0 << false << false;
        QTest::newRow("user chooses it") << false << Step::UserChooses << 1 << true << false;
        QTest::newRow("user chooses it when on") << true << Step::UserChooses << 1 << true << false;
        QTest::newRow("Space chooses it") << false << Step::SpaceKey << 1 << true << false;
        QTest::newRow("the other set on turns it off")
            << true << Step::CodeOnOther << 0 << false << true;
    }
    void radioAction() {
        QFETCH(bool, aWasOn);
        QFETCH(Step, step);
        QFETCH(int, aActions);
        QFETCH(bool, aOn);
        QFETCH(bool, bOn);
        CountingWindow& window = OpenCounting();
        if (aWasOn) {
            window.A().SetValue(true);
        }
        // Setting "a" on as preparation raises Action too. Without the clear, the row that sets it
        // on again would count 2 instead of 1.
        window.actions.clear();
        switch (step) {
            case Step::CodeOn:
                window.A().SetValue(true);
                break;
            case Step::CodeOff:
                window.A().SetValue(false);
                break;
            case Step::UserChooses:
                ClickIndicator(window.A());
                break;
            case Step::SpaceKey:
                QTest::keyClick(window.A().Widget(), Qt::Key_Space);
                break;
            case Step::CodeOnOther:
                window.B().SetValue(true);
                break;
        }
        QCOMPARE(window.actions.value(u"a"_s), aActions);
        QCOMPARE(window.A().Value(), aOn);
        QCOMPARE(window.B().Value(), bOn);
    }

    void closeEventsOncePerClose() {
        CountingWindow& window = OpenCounting();
        window.Close();
        // The second call finds the window already closed and must add nothing, or the list would
        // hold more than the four names.
        window.Close();
        QCOMPARE(window.closes, QStringList({u"a"_s, u"b"_s, u"field"_s, u"push"_s}));
        QVERIFY(!window.IsOpen());
        QVERIFY(lwfw::FindOpenWindow("CountingWindow") == nullptr);
    }

    void handlerErrorIsShownAndTheWindowGoesOn() {
        CountingWindow& window = OpenCounting();
        // The throw leaves the Wait cursor in place, as nothing in this handler restores it. The
        // arrow expected below must therefore come from the framework's error handling.
        window.onPush = [&window] {
            window.SetMouseCursor(lwfw::MouseCursor::Wait);
            throw std::runtime_error("Cannot save \"x\": No space left on device");
        };
        auto& push = window.ControlNamed<lwfw::PushButton>(u"push");
        // The second round shows that the button still works after an error: its count reaches 2,
        // while the new closer again sees a single box.
        for (int round = 1; round <= 2; ++round) {
            // The box comes up during the click, so the closer must exist before it.
            cfgtest::MessageBoxCloser box;
            QTest::mouseClick(push.Widget(), Qt::LeftButton);
            QCOMPARE(box.Count(), 1);
            QCOMPARE(box.Icon(), QMessageBox::Critical);
            // Messages carry file names and such, never markup.
            QCOMPARE(box.Format(), Qt::PlainText);
            QCOMPARE(box.Buttons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.Text(), u"Cannot save \"x\": No space left on device"_s);
            QCOMPARE(window.actions.value(u"push"_s), round);
            QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);
            QVERIFY(window.IsOpen());
        }
    }

    void outOfMemoryIsSaidSo() {
        CountingWindow& window = OpenCounting();
        // The what() text of bad_alloc depends on the standard library, so the fixed wording
        // expected below cannot simply be passed through from it.
        window.onPush = [] { throw std::bad_alloc(); };
        cfgtest::MessageBoxCloser box;
        window.ControlNamed<lwfw::PushButton>(u"push").Push();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(box.Text(), u"Out of memory."_s);
    }

    // Drawn, not only set: black on white while enabled, and a disabled field fades, its cue
    // text too.
    void disabledFieldLooksDisabled_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << u"/Volumes/Inventory"_s;
        QTest::newRow("cue text only") << QString();
    }
    void disabledFieldLooksDisabled() {
        QFETCH(QString, text);
        CountingWindow& window = OpenCounting();
        auto& field = window.ControlNamed<lwfw::TextField>(u"field");
        auto* edit = static_cast<QLineEdit*>(field.Widget());
        edit->setPlaceholderText(u"Enter path to directory"_s);
        field.SetText(text);
        window.A().SetFocus();  // no text cursor in the field
        const Look enabled = LookOf(edit);
        field.SetEnabled(false);
        const Look disabled = LookOf(edit);

        QCOMPARE(enabled.background, QColor(Qt::white));
        QVERIFY(disabled.background != enabled.background);
        // Being different is not enough: the colour must be the one the palette gives for a
        // disabled field.
        QCOMPARE(disabled.background,
                 QApplication::palette(edit).color(QPalette::Disabled, QPalette::Base));
        // Cue text is drawn paler than real text, so the cue row only has to meet the limit of 100
        // below.
        if (!text.isEmpty()) {
            QCOMPARE(enabled.contrast, 255);  // black glyph pixels on white
        }
        QVERIFY2(enabled.contrast >= 100, qPrintable(QString::number(enabled.contrast)));
        // Less than half the contrast must remain: against 255, a disabled field may reach 127 but
        // not 128.
        QVERIFY2(disabled.contrast * 2 < enabled.contrast,
                 qPrintable(u"%1 against %2"_s.arg(disabled.contrast).arg(enabled.contrast)));
    }

    void textFieldKeepsLongTexts() {
        CountingWindow& window = OpenCounting();
        auto& field = window.ControlNamed<lwfw::TextField>(u"field");
        // Longer than the 32767 characters a QLineEdit accepts by default, so the text would come
        // back cut short if the control left that limit alone.
        const QString text(40000, u'x');
        field.SetText(text);
        QCOMPARE(field.Text().size(), text.size());
        QCOMPARE(static_cast<QLineEdit*>(field.Widget())->placeholderText(), u"cue"_s);
    }

    void missingControlIsANilObject() {
        CountingWindow& window = OpenCounting();
        // FindControl answers an unknown name with null, whereas ControlNamed throws, both for an
        // unknown name and for a control of the wrong type.
        QVERIFY(window.FindControl(u"nothing") == nullptr);
        QVERIFY_THROWS_EXCEPTION(lwfw::NilObjectError,
                                 window.ControlNamed<lwfw::TextField>(u"nothing"));
        // Found by name, but of another kind.
        QVERIFY_THROWS_EXCEPTION(lwfw::NilObjectError, window.ControlNamed<lwfw::TextField>(u"a"));
    }
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
