#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// A colour manager of its own X connection: publishes display profiles on the root window of a screen the way colour
// managers do, as an 8-bit CARDINAL property (xprop cannot: it sets at most 64 elements), in parts of 8 MiB, since a
// server takes requests of 16 MiB at most unless told otherwise. Every call ends with a round trip, so the server has
// applied it before the test goes on.
class X11ProfilePublisher {
public:
    X11ProfilePublisher()
        : connection(xcb_connect(nullptr, nullptr)) {}
    ~X11ProfilePublisher() { xcb_disconnect(connection); }
    X11ProfilePublisher(const X11ProfilePublisher&) = delete;
    X11ProfilePublisher& operator=(const X11ProfilePublisher&) = delete;

    bool publish(int screen, const QByteArray& atomName, const QByteArray& bytes) {
        const xcb_atom_t atom = intern(atomName);
        if (atom == XCB_ATOM_NONE || root(screen) == 0)
            return false;
        constexpr qsizetype part = 8 << 20;
        qsizetype at = 0;
        do {
            const qsizetype length = std::min(part, bytes.size() - at);
            xcb_change_property(connection, at == 0 ? XCB_PROP_MODE_REPLACE : XCB_PROP_MODE_APPEND, root(screen), atom,
                                XCB_ATOM_CARDINAL, 8, uint32_t(length), bytes.constData() + at);
            at += length;
        } while (at < bytes.size());
        return sync();
    }
    bool publish(const QByteArray& atomName, const QByteArray& bytes) { return publish(0, atomName, bytes); }

    bool withdraw(int screen, const QByteArray& atomName) {
        const xcb_atom_t atom = intern(atomName);
        if (atom == XCB_ATOM_NONE || root(screen) == 0)
            return false;
        xcb_delete_property(connection, root(screen), atom);
        return sync();
    }
    bool withdraw(const QByteArray& atomName) { return withdraw(0, atomName); }

private:
    xcb_window_t root(int screen) const {
        if (xcb_connection_has_error(connection))
            return 0;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && roots.rem > 0; ++i)
            xcb_screen_next(&roots);
        return roots.rem > 0 ? roots.data->root : 0;
    }

    xcb_atom_t intern(const QByteArray& name) {
        if (xcb_connection_has_error(connection))
            return XCB_ATOM_NONE;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    bool sync() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const bool ok = reply != nullptr;
        std::free(reply);
        return ok;
    }

    xcb_connection_t* connection;
};
