#include "HeldProfiles.h"

#include "tCM_ColorProfileIF.h"

#include <QMetaObject>
#include <QMutexLocker>

HeldProfiles* HeldProfiles::instance() {
    static HeldProfiles* const profiles = new HeldProfiles;
    return profiles;
}

void HeldProfiles::hold(const QString& path, const QByteArray& icc, const QString& reason) {
    bool announce = false;
    {
        const QMutexLocker lock(&mutex);
        if (!held.contains(path) && icc.size() <= kMaxBytes) {
            while (!order.isEmpty() && bytes + icc.size() > kMaxBytes)
                bytes -= held.take(order.takeFirst()).size();
            held.insert(path, icc);
            order.append(path);
            bytes += icc.size();
        }
        announce = !announced;
        announced = true;
    }
    if (announce)
        QMetaObject::invokeMethod(
            this, [this, reason] { emit cacheUnwritable(reason); }, Qt::QueuedConnection);
}

QByteArray HeldProfiles::bytesFor(const QString& path) const {
    const QMutexLocker lock(&mutex);
    return held.value(path);
}

tCM_ColorProfileIF* HeldProfiles::createProfile(const QString& path) const {
    if (const QByteArray icc = bytesFor(path); !icc.isEmpty())
        return tCM_ColorProfileIF::createProfile(icc);
    return tCM_ColorProfileIF::createProfile(path, false);
}
