#include "DisplayProfileWatcher.h"

#include "X11RootProperty.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

constexpr char kProfileProperty[] = "_ICC_PROFILE";

} // namespace

DisplayProfileWatcher::DisplayProfileWatcher(QObject* parent)
    : QObject(parent) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* xcb = x11 != nullptr ? x11->connection() : nullptr;
    if (xcb == nullptr || xcb_connection_has_error(xcb) != 0)
        return;
    // Every screen's root window, where the profiles of its displays are published (as X11IccProfile reads them).
    // A root window's events are selected per client: Qt's connection already selects some there, which must stay
    // selected, so the property changes are added to what it has.
    for (const uint32_t window : X11RootProperty::roots(xcb)) {
        const X11RootProperty::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr));
        if (!attributes)
            continue;
        if ((attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            const X11RootProperty::Reply<xcb_generic_error_t> error(
                xcb_request_check(xcb, xcb_change_window_attributes_checked(xcb, window, XCB_CW_EVENT_MASK, &mask)));
            if (error)
                continue;
        }
        roots.append(window);
    }
    if (roots.isEmpty())
        return;
    connection = xcb;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DisplayProfileWatcher::~DisplayProfileWatcher() {
    // The property changes stay selected: Qt may have selected them too, and they cost the application nothing.
    if (connection != nullptr && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DisplayProfileWatcher::isProfileProperty(const QByteArray& name) {
    if (name == kProfileProperty)
        return true;
    // `_ICC_PROFILE_<n>`, n in decimal; not the convention's other properties (`_ICC_PROFILE_IN_X_VERSION`).
    const QByteArray prefix = QByteArray(kProfileProperty) + '_';
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool DisplayProfileWatcher::isProfileAtom(uint32_t atom) {
    const auto known = profileAtoms.constFind(atom);
    if (known != profileAtoms.constEnd())
        return *known;
    const X11RootProperty::Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    const bool isProfile =
        reply && isProfileProperty(QByteArray(xcb_get_atom_name_name(reply.get()),
                                              qsizetype(xcb_get_atom_name_name_length(reply.get()))));
    // An atom names the same property for as long as the server runs.
    profileAtoms.insert(atom, isProfile);
    return isProfile;
}

bool DisplayProfileWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (connection == nullptr || eventType != "xcb_generic_event_t" || message == nullptr)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event that another client sent.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (roots.contains(change->window) && isProfileAtom(change->atom))
        emit profileChanged();
    // Qt goes on to handle the event as it would without this filter.
    return false;
}
