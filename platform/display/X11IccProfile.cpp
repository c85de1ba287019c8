#include "X11IccProfile.h"

#include "DisplayProfileCache.h"
#include "X11RootProperty.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <xcb/xcb.h>

#include <optional>

namespace {

using Lookup = DisplayPlatform::ProfileLookup;
using Status = DisplayPlatform::ProfileStatus;

template <typename T>
using Reply = X11RootProperty::Reply<T>;

// Just enough of an ICC header to refuse what is plainly something else: the declared size must match
// and the file signature 'acsp' must stand at byte 36.
bool looksLikeIccProfile(const char* header, qsizetype available, quint32 totalSize) {
    if (totalSize < 128 || available < 128)
        return false;
    return qFromBigEndian<quint32>(header) == totalSize && QByteArray(header + 36, 4) == "acsp";
}

// The one connection of the reading, with every root window's property changes selected, and what it read last of
// each property.
class Reader {
public:
    ~Reader() { disconnect(); }

    Lookup lookup(const QByteArray& displayName, int screen, int number) {
        const QMutexLocker lock(&mutex);
        if (!connectTo(displayName))
            return {};
        const uint32_t root = X11RootProperty::rootOf(connection, screen);
        const xcb_atom_t atom = atomNamed(X11IccProfile::atomName(number));
        if (root == 0 || atom == XCB_ATOM_NONE)
            return {};
        // Every change the server made before now has been told by the time this round trip is answered.
        catchUp();
        Known& known = read[keyOf(root, atom)];
        if (known.valid && (known.lookup.status != Status::Found || QFileInfo(known.lookup.path).size() == known.size))
            return known.lookup;
        // A rewrite while it was read leaves what was read to go, and the property is read again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            known.valid = true;
            DisplayProfileCache::Writer writer;
            const std::optional<Lookup> got = readInto(root, atom, writer, known.size);
            catchUp();
            if (!known.valid)
                continue;
            if (got)
                return known.lookup = *got;
            known.lookup.path = writer.finish();
            known.lookup.status = known.lookup.path.isEmpty() ? Status::NoPath : Status::Found;
            return known.lookup;
        }
        // Still being rewritten: what was read before stands until the changes come to rest.
        known.valid = false;
        return known.lookup;
    }

private:
    // A property of a root window: the window in the high half, the atom in the low.
    static quint64 keyOf(uint32_t root, uint32_t atom) { return quint64(root) << 32 | atom; }
    struct Known {
        bool valid = false; // unchanged since it was read
        Lookup lookup;
        qint64 size = 0;
    };

    bool connectTo(const QByteArray& displayName) {
        if (connection != nullptr && (xcb_connection_has_error(connection) != 0 || displayName != name))
            disconnect();
        if (connection != nullptr)
            return true;
        xcb_connection_t* opened = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
        if (xcb_connection_has_error(opened) != 0) {
            xcb_disconnect(opened);
            return false;
        }
        // This connection selects nothing else on the root windows: their property changes are its own to ask.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        for (const uint32_t root : X11RootProperty::roots(opened))
            xcb_change_window_attributes(opened, root, XCB_CW_EVENT_MASK, &mask);
        connection = opened;
        name = displayName;
        return true;
    }

    void disconnect() {
        if (connection != nullptr)
            xcb_disconnect(connection);
        connection = nullptr;
        read.clear();
        atoms.clear();
    }

    xcb_atom_t atomNamed(const QByteArray& atomName) {
        if (const auto found = atoms.constFind(atomName); found != atoms.constEnd())
            return *found;
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(atomName.size()), atomName.constData()), nullptr));
        // An atom no one has made yet names no property: asked again next time.
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        if (atom != XCB_ATOM_NONE)
            atoms.insert(atomName, atom);
        return atom;
    }

    // A round trip, then the property changes that came before its answer: each makes what was read of it stale.
    void catchUp() {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (const auto known = read.find(keyOf(change->window, change->atom)); known != read.end())
                    known->valid = false;
            }
            std::free(event);
        }
    }

    // The property's bytes into the writer, a part at a time with the next one already asked for; an outcome
    // without a file (no profile) when it is absent, empty, not bytes, too large or no ICC profile, and nothing when
    // every part went into the writer.
    std::optional<Lookup> readInto(uint32_t root, xcb_atom_t atom, DisplayProfileCache::Writer& writer, qint64& size) {
        // Its size first, without its bytes: one too large is refused before any is sent.
        const Reply<xcb_get_property_reply_t> probe(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        if (!probe || probe->format != 8 || probe->bytes_after == 0 ||
            probe->bytes_after > X11IccProfile::maxProfileSize)
            return Lookup{};
        const uint32_t total = probe->bytes_after;
        size = total;
        auto ask = [&](uint32_t offset) {
            return xcb_get_property(connection, 0, root, atom, XCB_GET_PROPERTY_TYPE_ANY, offset / 4,
                                    X11IccProfile::partSize / 4);
        };
        xcb_get_property_cookie_t next = ask(0);
        for (uint32_t offset = 0; offset < total; offset += X11IccProfile::partSize) {
            const xcb_get_property_cookie_t current = next;
            const bool more = offset + X11IccProfile::partSize < total;
            if (more)
                next = ask(offset + X11IccProfile::partSize);
            // What ends the reading early leaves the part already asked for unread.
            auto end = [&](Lookup outcome) {
                if (more)
                    xcb_discard_reply(connection, next.sequence);
                return outcome;
            };
            const Reply<xcb_get_property_reply_t> part(xcb_get_property_reply(connection, current, nullptr));
            const int length = part ? xcb_get_property_value_length(part.get()) : -1;
            // A part that does not add up to the size asked about: the property changed meanwhile.
            if (!part || part->format != 8 || length <= 0 || qint64(offset) + length + part->bytes_after != total)
                return end(Lookup{});
            const char* bytes = static_cast<const char*>(xcb_get_property_value(part.get()));
            if (offset == 0 && !looksLikeIccProfile(bytes, length, total))
                return end(Lookup{});
            if (!writer.append(bytes, length))
                return end(Lookup{Status::NoPath, {}});
        }
        return std::nullopt;
    }

    QMutex mutex;
    xcb_connection_t* connection = nullptr;
    QByteArray name;
    QHash<QByteArray, xcb_atom_t> atoms;
    QHash<quint64, Known> read;
};

Reader& reader() {
    static Reader instance;
    return instance;
}

} // namespace

QByteArray X11IccProfile::atomName(int number) {
    QByteArray name("_ICC_PROFILE");
    if (number > 0)
        name += '_' + QByteArray::number(number);
    return name;
}

DisplayPlatform::ProfileLookup X11IccProfile::lookup(const QByteArray& displayName, int screen, int number) {
    if (screen < 0 || number < 0)
        return {};
    return reader().lookup(displayName, screen, number);
}
