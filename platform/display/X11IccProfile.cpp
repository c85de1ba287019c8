#include "X11IccProfile.h"

#include "X11RootProperty.h"

#include <QGuiApplication>
#include <QtEndian>

#include <xcb/xcb.h>

namespace {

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

    const QByteArray name = atomName(displayPosition);
    const X11RootProperty::Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};

    // Ask for no more than the allowed size; an oversized profile is refused rather than cut.
    const QByteArray bytes = X11RootProperty::read(connection, atom->atom, XCB_GET_PROPERTY_TYPE_ANY,
                                                   uint32_t(maxProfileSize / 4), X11RootProperty::Longer::Refused);
    return looksLikeIccProfile(bytes) ? bytes : QByteArray();
}
