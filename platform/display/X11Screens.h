#pragma once

#include <QByteArray>
#include <QList>

class QScreen;
class QWindow;

// The screens of an X server, where it has more than one (DISPLAY=:0.1 names the second): Qt makes a virtual desktop
// of each, whose screens share coordinates with those of the others, and lists its primary screen (on the server's
// default screen) first, then the screens of every X screen in the X screen's order.
class X11Screens {
public:
    X11Screens() = delete;

    struct Server {
        bool valid = false;     // the application runs on an X server
        QByteArray displayName; // as the application's connection was opened ("" for the environment's DISPLAY)
        int defaultScreen = 0;  // the X screen the application's windows open on
    };

    // The X server of the application. GUI thread.
    static Server server();

    // The X screen of each of Qt's screens, listed as QGuiApplication::screens() lists them: the primary's virtual
    // desktop is the default screen, and the others take the remaining numbers in their order.
    static QList<int> numbersOf(const QList<QScreen*>& screens, int defaultScreen);

    // The X screen a window is on, from its root window; -1 when it cannot be told (no native window, no X11).
    // GUI thread.
    static int numberOfWindow(const QWindow* window);
};
