#pragma once

#include "Global.h"
#include "ProfileData.h"
#include "ProfileService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QString>

#include <cstdint>

// What the split view's benchmarks share: a private data folder, the services with the ghostscript CMYK press among
// the user's profiles, and a 24-megapixel JPEG photograph (6000 x 4000) made in that folder.
namespace SplitViewBenchSupport {

inline constexpr int cPhotoWidth = 6000;
inline constexpr int cPhotoHeight = 4000;
inline constexpr const char* cPressProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

inline QString& folder() {
    static QString path;
    return path;
}

// Before the application object: the registry's settings and caches go into `home`, never the user's, and the
// offscreen platform is used unless another is named.
inline void useHome(const QString& home) {
    folder() = home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A photograph's worth of JPEG: smooth gradients with grain, so that it compresses and decodes like one and the
// sampling ring passes over many colours.
inline const QString& photograph() {
    static const QString path = [] {
        QImage image(cPhotoWidth, cPhotoHeight, QImage::Format_RGB32);
        std::uint32_t seed = 2024;
        for (int y = 0; y < cPhotoHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < cPhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 28) - 8;
                line[x] = qRgb(qBound(0, 40 + x * 180 / cPhotoWidth + n, 255),
                               qBound(0, 30 + y * 200 / cPhotoHeight + n, 255),
                               qBound(0, ((x / 3 + y / 2) % 400) / 2 + n, 255));
            }
        }
        const QString file = folder() + QStringLiteral("/photograph.jpg");
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

// After the application object: the press among the user's own profiles, where the catalogue finds printer profiles,
// then the services, then the photograph.
inline void startServices() {
    const QString userProfiles =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
    QDir().mkpath(userProfiles);
    QFile::copy(QString::fromLatin1(cPressProfile), userProfiles + QStringLiteral("default_cmyk.icc"));
    Global::shared()->initialize();
    photograph();
}

inline ProfileData profileNamed(const char* name) {
    return Global::shared()->profileService->getProfileByName(QString::fromLatin1(name));
}

inline ProfileData pressProfile() {
    for (const ProfileData& profile : Global::shared()->profileService->profiles)
        if (QFileInfo(profile.path).fileName() == QLatin1String("default_cmyk.icc"))
            return profile;
    return ProfileData();
}

} // namespace SplitViewBenchSupport
