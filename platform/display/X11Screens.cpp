#include "X11Screens.h"

#include "X11RootProperty.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

#include <xcb/xcb.h>

// Only Xlib's macros that read its display record are used (no Xlib call); its names stay in this file.
#include <X11/Xlib.h>

X11Screens::Server X11Screens::server() {
    Server server;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || xcb_connection_has_error(x11->connection()) != 0)
        return server;
    server.valid = true;
    if (Display* display = x11->display()) {
        server.displayName = DisplayString(display);
        server.defaultScreen = DefaultScreen(display);
    } else {
        // Qt opened its connection on the environment's display, as xcb reads it.
        char* host = nullptr;
        int number = 0;
        int screen = 0;
        if (xcb_parse_display(nullptr, &host, &number, &screen) != 0)
            server.defaultScreen = screen;
        std::free(host);
    }
    return server;
}

QList<int> X11Screens::numbersOf(const QList<QScreen*>& screens, int defaultScreen) {
    QList<int> numbers(screens.size(), -1);
    if (screens.isEmpty())
        return numbers;
    const QList<QScreen*> primaryDesktop = screens.first()->virtualSiblings();
    QList<QList<QScreen*>> desktops;
    QList<int> desktopNumbers;
    int next = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QScreen* screen = screens[i];
        qsizetype desktop = -1;
        for (qsizetype d = 0; d < desktops.size() && desktop < 0; ++d)
            if (desktops[d].contains(screen))
                desktop = d;
        if (desktop < 0) {
            const bool primary = i == 0 || primaryDesktop.contains(screen);
            desktops.append(primary ? primaryDesktop : screen->virtualSiblings());
            if (primary) {
                desktopNumbers.append(defaultScreen);
            } else {
                if (next == defaultScreen)
                    ++next;
                desktopNumbers.append(next++);
            }
            desktop = desktops.size() - 1;
        }
        numbers[i] = desktopNumbers[desktop];
    }
    return numbers;
}

int X11Screens::numberOfWindow(const QWindow* window) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (window == nullptr || window->handle() == nullptr || connection == nullptr ||
        xcb_connection_has_error(connection) != 0)
        return -1;
    const X11RootProperty::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window->winId())), nullptr));
    if (!tree)
        return -1;
    return X11RootProperty::screenOfRoot(connection, tree->root);
}
