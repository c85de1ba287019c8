#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <memory>

struct xcb_connection_t;

// A property of a root window, where X11 desktops publish their resources (the first screen's) and colour managers the
// displays' profiles (each screen's own), read through xcb as bytes.
class X11RootProperty {
public:
    X11RootProperty() = delete;

    // xcb hands its replies over in memory of malloc's, for the caller to free.
    struct FreeReply {
        void operator()(void* reply) const { std::free(reply); }
    };
    template <typename T>
    using Reply = std::unique_ptr<T, FreeReply>;

    // What a property longer than the part asked for gives: that part, or nothing.
    enum class Longer { Cut, Refused };

    // The bytes of the property of the screen's root window (of the given type, or of any with
    // XCB_GET_PROPERTY_TYPE_ANY), at most maxUnits 32-bit units of them; empty when the server lists no such screen,
    // or the property is absent, empty, not made of bytes (format 8), or refused for being longer.
    static QByteArray read(xcb_connection_t* connection, uint32_t property, uint32_t type, uint32_t maxUnits,
                           Longer longer, int screen = 0);

    // The root window of the X screen of that number; 0 when the server has none.
    static uint32_t rootOf(xcb_connection_t* connection, int screen);
    // The number of the X screen whose root window this is; -1 when it is none.
    static int screenOfRoot(xcb_connection_t* connection, uint32_t root);
    // Every screen's root window, in the screens' order.
    static QList<uint32_t> roots(xcb_connection_t* connection);
};
