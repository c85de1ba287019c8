#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

struct xcb_connection_t;

// A property of the first screen's root window, where X11 desktops publish their resources and colour managers the
// displays' profiles, read through xcb as bytes.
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

    // The bytes of the property (of the given type, or of any with XCB_GET_PROPERTY_TYPE_ANY), at most maxUnits
    // 32-bit units of them; empty when the server lists no screen, or the property is absent, empty, not made of
    // bytes (format 8), or refused for being longer.
    static QByteArray read(xcb_connection_t* connection, uint32_t property, uint32_t type, uint32_t maxUnits,
                           Longer longer);
};
