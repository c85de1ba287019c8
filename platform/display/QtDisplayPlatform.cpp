#include "QtDisplayPlatform.h"

#include "DisplayProfileCache.h"
#include "X11IccProfile.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>
#include <QtEndian>

QList<DisplayInfo> QtDisplayPlatform::activeDisplays() const {
    QGuiApplication* app = qGuiApp;
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        QMutexLocker lock(&m_mutex);
        return m_snapshot;
    }

    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen(); primary != nullptr && screens.removeOne(primary))
        screens.prepend(primary);

    QList<DisplayInfo> displays;
    displays.reserve(screens.size());
    for (QScreen* screen : screens)
        displays.append({displayIdOf(*screen), screen->model(), screen->geometry()});

    QMutexLocker lock(&m_mutex);
    m_snapshot = displays;
    return displays;
}

DisplayPlatform::ProfileLookup QtDisplayPlatform::displayProfile(qint64 displayId) const {
    if (displayId < 0)
        return {};
    const QList<DisplayInfo> displays = activeDisplays();
    for (qsizetype position = 0; position < displays.size(); ++position) {
        if (displays[position].id != displayId)
            continue;
        const QByteArray bytes = X11IccProfile::read(int(position));
        if (bytes.isEmpty())
            return {};
        const QString path = DisplayProfileCache::store(bytes);
        if (path.isEmpty())
            return {ProfileStatus::NoPath, {}};
        return {ProfileStatus::Found, path};
    }
    return {};
}

qint64 QtDisplayPlatform::displayIdOf(const QScreen& screen) {
    QString identity = screen.name();
    if (identity.isEmpty())
        identity =
            screen.manufacturer() + QLatin1Char('\n') + screen.model() + QLatin1Char('\n') + screen.serialNumber();
    if (identity.trimmed().isEmpty())
        return -1;
    // The first 32 bits of a digest: the same on every run, unlike qHash, and never negative once widened.
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Md5);
    const quint32 id = qFromBigEndian<quint32>(digest.constData());
    return qint64(id);
}
