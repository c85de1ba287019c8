#include "X11IccProfile.h"

#include <QGuiApplication>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Just enough of an ICC header to refuse what is plainly something else: the declared size must match
// and the file signature 'acsp' must stand at byte 36.
bool looksLikeIccProfile(const QByteArray& bytes) {
    if (bytes.size() < 128)
        return false;
    const quint32 declaredSize = qFromBigEndian<quint32>(bytes.constData());
    return declaredSize == quint32(bytes.size()) && bytes.mid(36, 4) == "acsp";
}

} // namespace

QByteArray X11IccProfile::atomName(int displayPosition) {
    QByteArray name("_ICC_PROFILE");
    if (displayPosition > 0)
        name += '_' + QByteArray::number(displayPosition);
    return name;
}

QByteArray X11IccProfile::read(int displayPosition) {
    if (displayPosition < 0 || qGuiApp == nullptr)
        return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || xcb_connection_has_error(connection) != 0)
        return {};

    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (roots.rem < 1 || roots.data == nullptr)
        return {};
    const xcb_window_t root = roots.data->root;

    const QByteArray name = atomName(displayPosition);
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};

    // Ask for no more than the allowed size; an oversized property shows as bytes left over (bytes_after).
    const uint32_t maxUnits = uint32_t(maxProfileSize / 4);
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maxUnits),
        nullptr));
    if (!property || property->format != 8 || property->bytes_after != 0)
        return {};
    const int length = xcb_get_property_value_length(property.get());
    if (length <= 0)
        return {};
    QByteArray bytes(static_cast<const char*>(xcb_get_property_value(property.get())), length);
    return looksLikeIccProfile(bytes) ? bytes : QByteArray();
}
