// What the configuration window does: showing the settings file, switching delivery, saving,
// and what the user sees when loading or saving fails.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QtTest>
#include <csignal>

#include "../FileSizeLimit.h"
#include "App.h"
#include "GuiTestSupport.h"
#include "winMain.h"

using namespace Qt::StringLiterals;

namespace {

QLineEdit* Edit(const lwfw::TextField& field) {
    return static_cast<QLineEdit*>(field.Widget());
}

// On the button's indicator: a radio button takes clicks on its indicator and caption only.
void Click(const lwfw::Control& control) {
    QWidget* widget = control.Widget();
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
}

// Replaces the field's text as the user does: select everything, then type.
void Type(const lwfw::TextField& field, const QString& text) {
    QLineEdit* edit = Edit(field);
    QVERIFY(edit->isEnabled());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QCOMPARE(edit->text(), text);
}

class winMain& OpenActive() {
    class winMain& window = winMain();
    if (!QTest::qWaitForWindowActive(window.Widget())) {
        qWarning("the window did not become active");
    }
    return window;
}

cfgtest::Written Saved() {
    return cfgtest::ParseSettings(cfgtest::ReadSettings());
}

}  // namespace

class BehaviourTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { cfgtest::RemoveSettings(); }
    void cleanup() {
        Finalise();
        cfgtest::RemoveSettings();
    }

    void openShowsTheFile_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("webservice");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no file") << QByteArray() << QString() << u"Files"_s << false << true
                                 << u"txtDestinationPath"_s;
        QTest::newRow("webservice")
            << cfgtest::SettingsXml(u"Webservice"_s, u"https://lw.example/ws.asmx"_s, u"/srv"_s)
            << u"https://lw.example/ws.asmx"_s << u"/srv"_s << true << false
            << u"txtDestinationURL"_s;
        QTest::newRow("unknown type") << cfgtest::SettingsXml(u"Ftp"_s, u"u"_s, u"p"_s) << u"u"_s
                                      << u"p"_s << false << false << QString();
    }
    void openShowsTheFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(bool, webservice);
        QFETCH(bool, directory);
        QFETCH(QString, focus);
        if (!file.isEmpty()) {
            cfgtest::WriteSettings(file);
        }
        class winMain& window = OpenActive();
        QCOMPARE(window.txtDestinationURL().Text(), url);
        QCOMPARE(window.txtDestinationPath().Text(), path);
        QCOMPARE(window.rbDestinationTypeWebservice().Value(), webservice);
        QCOMPARE(window.rbDestinationTypeDirectory().Value(), directory);
        // Setting a button on from code raises its Action, so the chosen delivery's field is
        // the one enabled and focused; with neither chosen both stay as created.
        QCOMPARE(window.txtDestinationURL().Enabled(), !directory);
        QCOMPARE(window.txtDestinationPath().Enabled(), !webservice);
        if (!focus.isEmpty()) {
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        }
        QCOMPARE(cfgtest::ReadSettings(), file);  // Open writes nothing
    }

    void radioButtonsSwitchTheFields() {
        class winMain& window = OpenActive();
        lwfw::TextField& url = window.txtDestinationURL();
        lwfw::TextField& path = window.txtDestinationPath();
        for (int round = 0; round < 2; ++round) {  // choosing it again gives the same state
            Click(window.rbDestinationTypeWebservice());
            QVERIFY(window.rbDestinationTypeWebservice().Value());
            QVERIFY(!window.rbDestinationTypeDirectory().Value());
            QVERIFY(url.Enabled());
            QVERIFY(!path.Enabled());
            QCOMPARE(QApplication::focusWidget(), url.Widget());
        }
        Click(window.rbDestinationTypeDirectory());
        QVERIFY(!window.rbDestinationTypeWebservice().Value());
        QVERIFY(window.rbDestinationTypeDirectory().Value());
        QVERIFY(path.Enabled());
        QVERIFY(!url.Enabled());
        QCOMPARE(QApplication::focusWidget(), path.Widget());
        QVERIFY(!QFile::exists(cfgtest::SettingsPath()));  // choosing saves nothing
    }

    void saveWithoutChanges_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<cfgtest::Written>("written");
        QTest::newRow("defaults") << QByteArray()
                                  << cfgtest::Expected(u"Directory"_s, QString(), u"Files"_s);
        QTest::newRow("unknown type written back") << cfgtest::SettingsXml(u"Ftp"_s, u"u"_s, u"p"_s)
                                                   << cfgtest::Expected(u"Ftp"_s, u"u"_s, u"p"_s);
        QTest::newRow("command dropped, root renamed")
            << QByteArray(
                   "<Config><Command>ls</Command><DestinationPath>/x</DestinationPath>"
                   "<Other>1</Other></Config>")
            << cfgtest::Expected(u"Directory"_s, QString(), u"/x"_s);
    }
    void saveWithoutChanges() {
        QFETCH(QByteArray, file);
        QFETCH(cfgtest::Written, written);
        if (!file.isEmpty()) {
            cfgtest::WriteSettings(file);
        }
        class winMain& window = OpenActive();
        Click(window.btnSave());
        QCOMPARE(Saved(), written);
        QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);
    }

    void disabledFieldsAreSavedToo() {
        class winMain& window = OpenActive();
        Type(window.txtDestinationPath(), u"/data/profiles"_s);
        Click(window.rbDestinationTypeWebservice());
        Type(window.txtDestinationURL(), u"http://lw/ws"_s);
        QVERIFY(!window.txtDestinationPath().Enabled());
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Webservice"_s, u"http://lw/ws"_s, u"/data/profiles"_s));

        Click(window.rbDestinationTypeDirectory());
        QVERIFY(!window.txtDestinationURL().Enabled());
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Directory"_s, u"http://lw/ws"_s, u"/data/profiles"_s));
    }

    void textsAreSavedAsTheyStand() {
        class winMain& window = OpenActive();
        Type(window.txtDestinationPath(), u"  /p a t h  "_s);
        Click(window.rbDestinationTypeWebservice());
        Type(window.txtDestinationURL(), u" not a url & <b> "_s);
        Click(window.btnSave());
        QCOMPARE(Saved(),
                 cfgtest::Expected(u"Webservice"_s, u" not a url & <b> "_s, u"  /p a t h  "_s));
    }

    void emptiedFieldsOnTheNextOpen() {
        cfgtest::WriteSettings(cfgtest::SettingsXml(u"Webservice"_s, u"http://a"_s, u"/p"_s));
        {
            class winMain& window = OpenActive();
            Type(window.txtDestinationURL(), QString());
            window.txtDestinationPath().SetText(QString());  // disabled: the user cannot type
            Click(window.btnSave());
            QCOMPARE(Saved(), cfgtest::Expected(u"Webservice"_s, QString(), QString()));
            Click(window.btnClose());
        }
        Finalise();
        class winMain& reopened = OpenActive();
        QVERIFY(reopened.rbDestinationTypeWebservice().Value());
        QCOMPARE(reopened.txtDestinationURL().Text(), QString());
        QCOMPARE(reopened.txtDestinationPath().Text(), u"Files"_s);
    }

    void secondSaveDoesNotReload() {
        class winMain& window = OpenActive();
        Click(window.btnSave());
        cfgtest::WriteSettings(cfgtest::SettingsXml(u"Webservice"_s, u"http://other"_s, u"/o"_s));
        Click(window.btnSave());
        QCOMPARE(Saved(), cfgtest::Expected(u"Directory"_s, QString(), u"Files"_s));
        QVERIFY(!window.Settings->IsDestinationWebservice());
    }

    void closingDropsEdits() {
        const QByteArray file = cfgtest::SettingsXml(u"Directory"_s, QString(), u"/kept"_s);
        cfgtest::WriteSettings(file);
        class winMain& window = OpenActive();
        Type(window.txtDestinationPath(), u"/edited"_s);
        Click(window.btnClose());
        QVERIFY(!window.IsOpen());
        QCOMPARE(cfgtest::ReadSettings(), file);
    }

    void malformedFileStopsOpenAtTheLoad() {
        const QByteArray broken("<Settings><DestinationType>Webservice</DestinationType>");
        cfgtest::WriteSettings(broken);
        cfgtest::MessageBoxCloser box;
        class winMain& window = winMain();
        QCOMPARE(box.Count(), 1);
        QCOMPARE(box.Icon(), QMessageBox::Critical);
        QVERIFY2(!box.Text().isEmpty(), "the error's message is shown");

        // The program goes on with the window as it was created.
        QVERIFY(window.IsOpen());
        QVERIFY(window.Widget()->isVisible());
        QVERIFY(!window.rbDestinationTypeWebservice().Value());
        QVERIFY(!window.rbDestinationTypeDirectory().Value());
        QCOMPARE(window.txtDestinationURL().Text(), QString());
        QCOMPARE(window.txtDestinationPath().Text(), QString());
        QVERIFY(window.txtDestinationURL().Enabled());
        QVERIFY(window.txtDestinationPath().Enabled());
        QVERIFY(window.Settings != nullptr);
        QCOMPARE(window.Settings->DestinationType(), u"Directory"_s);
        QCOMPARE(cfgtest::ReadSettings(), broken);

        Click(window.btnSave());  // the defaults' type, the fields' (empty) texts
        QCOMPARE(Saved(), cfgtest::Expected(u"Directory"_s, QString(), QString()));
    }

    void failedSaveKeepsTheEarlierFile() {
        const QByteArray file = cfgtest::SettingsXml(u"Directory"_s, QString(), u"Files"_s);
        cfgtest::WriteSettings(file);
        class winMain& window = OpenActive();
        Click(window.rbDestinationTypeWebservice());
        Type(window.txtDestinationURL(), u"http://lw/ws"_s);
        // Not what the window had before Save: after a failure it shows the standard pointer.
        window.Widget()->setCursor(Qt::CrossCursor);
        cfgtest::MessageBoxCloser box;
        {
            const cfgtest::FileSizeLimit limit(16);
            Click(window.btnSave());
        }
        QCOMPARE(box.Count(), 1);
        QCOMPARE(box.Icon(), QMessageBox::Critical);
        QVERIFY2(box.Text().contains(u"LWClient.xml"_s), qPrintable(box.Text()));
        QCOMPARE(cfgtest::ReadSettings(), file);
        const QStringList leftovers =
            QDir(lwfw::ProgramFolder())
                .entryList({u".LWClient.xml*"_s}, QDir::Files | QDir::Hidden);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u' ')));
        QCOMPARE(window.Widget()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(window.Settings->DestinationURL(), u"http://lw/ws"_s);  // copied before the save
        QVERIFY(window.Settings->IsDestinationWebservice());

        Click(window.btnSave());  // and the program goes on
        QCOMPARE(Saved(), cfgtest::Expected(u"Webservice"_s, u"http://lw/ws"_s, u"Files"_s));
    }
};

QTEST_MAIN(BehaviourTest)
#include "behaviour_test.moc"
