#pragma once

#include "Global.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"

#include <QAtomicInt>
#include <QImage>
#include <QObject>
#include <QRunnable>
#include <QThread>

// Behaves like a thumbnail task: created on the GUI thread, run and deleted by a pool, it keeps reaching the
// services through the registry while it works (looking up its profile, asking for its cache file, reading the
// device identifier), writes a small image into the thumbnail cache and reports through a signal.
class SlowThumbnailTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit SlowThumbnailTask(int index, int delayMs)
        : index(index)
        , delayMs(delayMs) {}

    static QAtomicInt& started() {
        static QAtomicInt count;
        return count;
    }

    void run() override {
        started().ref();
        Global* global = Global::shared();
        QString id, path;
        for (int step = 0; step < delayMs; ++step) {
            id = global->settingsService->deviceID();
            const ProfileData profile = global->profileService->getProfileByName(QStringLiteral("sRGB"));
            path = global->profileService->resolveProfileToPath(profile);
            QThread::msleep(1);
        }
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(qRgb(index * 20, 128, 200));
        const QString file =
            MiscServices::vistrelLocation(VT_ImageThumbnails) + QStringLiteral("%1-%2.jpg").arg(id).arg(index);
        image.save(file);
        emit thumbnailReady(file, path);
    }

signals:
    void thumbnailReady(const QString& file, const QString& profilePath);

private:
    int index;
    int delayMs;
};
