// The real executable in a child process, on an X server of the test's own, driven from outside
// as the user and the window manager would: each way of closing its window ends it with 0.
#include <dlfcn.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

// Xlib last: its macros (Bool, None, Status...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// libX11 and libXtst are loaded at run time, so the test needs their run-time libraries only.
struct X11 {
    void* xlib = nullptr;
    void* xtst = nullptr;
    // decltype takes each function's type from the Xlib header without evaluating anything, so no
    // reference to the symbol is left for the linker.
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) defaultRoot = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XGetWindowAttributes) getAttributes = nullptr;
    decltype(&XTranslateCoordinates) translate = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetInputFocus) setFocus = nullptr;
    decltype(&XKeysymToKeycode) keycode = nullptr;
    // The XTest signatures are spelled out by hand, as no header for them is included. They must
    // match the library exactly, because dlsym knows nothing of types.
    int (*fakeKey)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;

    // F is deduced from the field passed in, so the cast always fits the field's declared type.
    // Returns false when the library lacks the symbol.
    template <class F>
    bool Get(void* lib, F& fn, const char* name) {
        fn = reinterpret_cast<F>(dlsym(lib, name));
        return fn != nullptr;
    }
    bool Load() {
        xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        // The chain stops at the first library or symbol that is missing and gives false. The
        // caller then skips the tests, so no pointer is called unless all were found.
        return xlib != nullptr && xtst != nullptr && Get(xlib, openDisplay, "XOpenDisplay") &&
               Get(xlib, closeDisplay, "XCloseDisplay") &&
               Get(xlib, defaultRoot, "XDefaultRootWindow") && Get(xlib, queryTree, "XQueryTree") &&
               Get(xlib, free, "XFree") && Get(xlib, internAtom, "XInternAtom") &&
               Get(xlib, getProperty, "XGetWindowProperty") &&
               Get(xlib, getAttributes, "XGetWindowAttributes") &&
               Get(xlib, translate, "XTranslateCoordinates") &&
               Get(xlib, sendEvent, "XSendEvent") && Get(xlib, sync, "XSync") &&
               Get(xlib, setFocus, "XSetInputFocus") && Get(xlib, keycode, "XKeysymToKeycode") &&
               Get(xtst, fakeKey, "XTestFakeKeyEvent") &&
               Get(xtst, fakeButton, "XTestFakeButtonEvent") &&
               Get(xtst, fakeMotion, "XTestFakeMotionEvent");
    }
};

enum class Route { CloseButton, Escape, CloseBox };

}  // namespace

// Lets the test data table carry a Route.
Q_DECLARE_METATYPE(Route)

class ProcessTest : public QObject {
    Q_OBJECT

  private:
    X11 x_;
    QProcess server_;
    QString display_;
    // Opened once in initTestCase and shared by all rows.
    Display* dpy_ = nullptr;

    // Gives the title as raw UTF-8 bytes, or an empty array when the window has no such property.
    QByteArray Title(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom name = x_.internAtom(dpy_, "_NET_WM_NAME", 0);
        const Atom utf8 = x_.internAtom(dpy_, "UTF8_STRING", 0);
        QByteArray title;
        // Xlib reports success here as 0. The length of 1024 is counted in units of 32 bits, so up
        // to 4096 bytes of title are read.
        if (x_.getProperty(dpy_, window, name, 0, 1024, 0, utf8, &type, &format, &count, &after,
                           &data) == 0 &&
            data != nullptr) {
            title = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
        }
        // Xlib allocates the buffer, and the caller has to release it with XFree.
        if (data != nullptr) {
            x_.free(data);
        }
        return title;
    }

    // The program's mapped window, once the program has mapped it.
    Window FindWindow(const QProcess& child) {
        // The title holds a character outside ASCII, so it is compared as UTF-8 bytes, the form in
        // which the property stores it.
        const QByteArray wanted = QStringLiteral("Ledgerwell® Client Configuration").toUtf8();
        // Waits for at most 600 rounds of 50 ms, about 30 seconds, and gives up early once the
        // program has ended. It returns 0 in both cases.
        for (int attempt = 0; attempt < 600 && child.state() == QProcess::Running; ++attempt) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            // Unlike the property call, this one reports success as nonzero. Only direct children
            // of the root are searched, which suffices because the test starts no window manager
            // that could put the window inside a frame.
            if (x_.queryTree(dpy_, x_.defaultRoot(dpy_), &root, &parent, &children, &count) != 0) {
                for (unsigned int i = 0; i < count && found == 0; ++i) {
                    XWindowAttributes attributes{};
                    if (x_.getAttributes(dpy_, children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable && Title(children[i]) == wanted) {
                        found = children[i];
                    }
                }
                if (children != nullptr) {
                    x_.free(children);
                }
            }
            if (found != 0) {
                return found;
            }
            // qWait keeps the event loop running, which QProcess needs to notice that the child
            // has ended. A plain sleep would leave state() at Running.
            QTest::qWait(50);
        }
        return 0;
    }

  private slots:
    void initTestCase() {
        // Skipping in initTestCase skips all the tests of the class, so a machine without the
        // server does not count as a failure.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            QSKIP("Xvfb is not installed");
        }
        if (!x_.Load()) {
            QSKIP("libX11 or libXtst is not available");
        }
        int fds[2];
        QVERIFY(pipe(fds) == 0);
        // The server picks a free display and writes its number to descriptor 3.
        server_.setChildProcessModifier([fds] { dup2(fds[1], 3); });
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // One screen of 1024 by 768 with 24-bit colour, reachable only locally. With -ac the
        // server does no host access control, so the test and the program connect without an
        // authority file.
        server_.start(
            xvfb, {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-ac")});
        ::close(fds[1]);
        QVERIFY2(server_.waitForStarted(), qPrintable(server_.errorString()));
        QByteArray number;
        char c = 0;
        // Reading byte by byte stops at the newline without waiting for the server to close its
        // end. End of file can only arrive because this process has closed its own copy of the
        // write end above.
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {  // ends when the server goes
            number += c;
        }
        ::close(fds[0]);
        QVERIFY2(!number.isEmpty(), "Xvfb gave no display number");
        // A server that reports 7 gives the display name ":7".
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        dpy_ = x_.openDisplay(display_.toLatin1().constData());
        QVERIFY(dpy_ != nullptr);
    }

    void cleanupTestCase() {
        // This also runs when initTestCase skipped or failed, so there may be no connection or
        // server yet. The connection is closed before the server stops, as Xlib treats a lost
        // server as a fatal error.
        if (dpy_ != nullptr) {
            x_.closeDisplay(dpy_);
        }
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished();
        }
    }

    void closingEndsTheProgramWithZero_data() {
        QTest::addColumn<Route>("route");
        QTest::newRow("Close button") << Route::CloseButton;
        QTest::newRow("Escape") << Route::Escape;
        QTest::newRow("close box") << Route::CloseBox;
    }
    void closingEndsTheProgramWithZero() {
        QFETCH(Route, route);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        // Overrides a platform inherited from the test's environment, such as offscreen, with
        // which no X window would appear.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // This private server has no session bus; without saying so, the toolkit has libdbus
        // try to launch one, which fails and leaks inside libdbus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(LW_CLIENTCONFIG_EXE), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // A failed check returns from the test at once. The guard then ends the program, so it
        // does not linger into the next row; after a normal end it does nothing.
        const auto stop = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished();
            }
        });

        const Window window = FindWindow(program);
        QVERIFY2(window != 0, "the program's window did not show");
        XWindowAttributes attributes{};
        QVERIFY(x_.getAttributes(dpy_, window, &attributes) != 0);
        int left = 0;
        int top = 0;
        Window child = 0;
        // Turns the window's corner into root coordinates, which the simulated pointer motion
        // expects.
        x_.translate(dpy_, window, x_.defaultRoot(dpy_), 0, 0, &left, &top, &child);

        switch (route) {
            // The pointer goes to the middle of the button, 60 left of the right edge and 30 above
            // the bottom. For a 400 by 300 window at (100, 50) that is (440, 320).
            case Route::CloseButton:
                // Close sits 20 pixels from the right and bottom edges, 80 by 20.
                x_.fakeMotion(dpy_, -1, left + attributes.width - 60, top + attributes.height - 30,
                              0);
                x_.fakeButton(dpy_, 1, 1, 0);
                x_.fakeButton(dpy_, 1, 0, 0);
                break;
            case Route::Escape: {
                // Simulated keys go to the window with the input focus, and there is no window
                // manager here to assign it.
                x_.setFocus(dpy_, window, RevertToParent, CurrentTime);
                // The fake event takes a keycode, which depends on the server's keyboard map, so
                // the keysym is looked up first.
                const unsigned int key = x_.keycode(dpy_, XK_Escape);
                x_.fakeKey(dpy_, key, 1, 0);
                x_.fakeKey(dpy_, key, 0, 0);
                break;
            }
            case Route::CloseBox: {
                // What a window manager sends when the user clicks the close box.
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = window;
                event.xclient.message_type = x_.internAtom(dpy_, "WM_PROTOCOLS", 0);
                event.xclient.format = 32;
                event.xclient.data.l[0] = long(x_.internAtom(dpy_, "WM_DELETE_WINDOW", 0));
                event.xclient.data.l[1] = CurrentTime;
                // With an empty event mask the server delivers the event to the client that
                // created the window, whatever events it has selected.
                x_.sendEvent(dpy_, window, 0, NoEventMask, &event);
                break;
            }
        }
        // Xlib buffers requests. Without this the events could stay in the buffer while the test
        // waits for the program to end.
        x_.sync(dpy_, 0);

        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(ProcessTest)
#include "process_test.moc"
