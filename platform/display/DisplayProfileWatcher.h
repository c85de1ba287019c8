#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

// Tells when a colour manager installs another profile for a display. On X11 the profiles are the root windows'
// `_ICC_PROFILE` and `_ICC_PROFILE_<n>` properties (see X11IccProfile): every screen's root window's property changes
// are selected for this client, added to what the application already selects there, and each change of one of those
// properties (set, rewritten or removed) is announced. Without X11 (offscreen, Wayland) nothing is watched and nothing
// is announced. Lives on the GUI thread, after the application object.
class DisplayProfileWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit DisplayProfileWatcher(QObject* parent = nullptr);
    ~DisplayProfileWatcher() override;

    // Whether property changes are being watched at all.
    bool isWatching() const { return connection != nullptr; }

    // Whether a root-window property of this name holds a display's profile.
    static bool isProfileProperty(const QByteArray& name);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A display's profile property changed; the bytes it now holds may be the same as before.
    void profileChanged();

private:
    bool isProfileAtom(uint32_t atom);

    xcb_connection_t* connection = nullptr;
    // The root windows watched: every screen's.
    QList<uint32_t> roots;
    // What each root-window property seen so far is, by atom: asked of the server once per atom.
    QHash<uint32_t, bool> profileAtoms;
};
