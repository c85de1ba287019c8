#include "QtDisplayPlatform.h"

#include "X11IccProfile.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QtEndian>

#include <algorithm>

QList<DisplayInfo> QtDisplayPlatform::activeDisplays() const {
    QGuiApplication* app = qGuiApp;
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        QMutexLocker lock(&m_mutex);
        return m_snapshot;
    }

    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr && screens.removeOne(primary))
        screens.prepend(primary);

    const X11Screens::Server server = X11Screens::server();
    const QList<int> desktops = X11Screens::numbersOf(screens, server.defaultScreen);
    QList<DisplayInfo> displays;
    QHash<qint64, Place> places;
    QHash<int, int> displaysOnScreen;
    displays.reserve(screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const int desktop = std::max(0, desktops[i]);
        const qint64 id = displayIdOf(*screens[i], desktop);
        displays.append({id, screens[i]->model(), screens[i]->geometry(), desktop});
        // The displays of a screen are counted from its number, in the order Qt lists them.
        if (!places.contains(id))
            places.insert(id, {desktop, desktop + displaysOnScreen[desktop]++});
    }

    QMutexLocker lock(&m_mutex);
    m_snapshot = displays;
    m_places = places;
    m_server = server;
    return displays;
}

DisplayPlatform::ProfileLookup QtDisplayPlatform::displayProfile(qint64 displayId) const {
    if (displayId < 0)
        return {};
    activeDisplays(); // brings the places up to date where that may be done
    Place place;
    X11Screens::Server server;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_places.constFind(displayId);
        if (found == m_places.constEnd() || !m_server.valid)
            return {};
        place = *found;
        server = m_server;
    }
    return X11IccProfile::lookup(server.displayName, place.screen, place.number);
}

int QtDisplayPlatform::desktopOf(const QWindow* window) const {
    if (const int screen = X11Screens::numberOfWindow(window); screen >= 0)
        return screen;
    const QList<DisplayInfo> displays = activeDisplays();
    return displays.isEmpty() ? 0 : displays.first().desktop;
}

qint64 QtDisplayPlatform::displayIdOf(const QScreen& screen, int desktop) {
    QString identity = screen.name();
    if (identity.isEmpty())
        identity =
            screen.manufacturer() + QLatin1Char('\n') + screen.model() + QLatin1Char('\n') + screen.serialNumber();
    if (identity.trimmed().isEmpty())
        return -1;
    // The outputs of two X screens may have one name: a screen past the first is part of the identity.
    if (desktop > 0)
        identity += QStringLiteral("\n:") + QString::number(desktop);
    // The first 32 bits of a digest: the same on every run, unlike qHash, and never negative once widened.
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Md5);
    const quint32 id = qFromBigEndian<quint32>(digest.constData());
    return qint64(id);
}
