#include "QtDisplayPlatform.h"
#include "DisplayProfileCache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(QtDisplayPlatform, DisplaysAreQtsScreensPrimaryFirst) {
    QtDisplayPlatform platform;
    const QList<DisplayInfo> displays = platform.activeDisplays();
    ASSERT_EQ(displays.size(), QGuiApplication::screens().size());
    ASSERT_FALSE(displays.isEmpty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(displays[0].geometry, primary->geometry());
    EXPECT_EQ(displays[0].name, primary->model());
    EXPECT_GE(displays[0].id, 0);
    // The id depends on the output alone: the same on every ask and for every instance.
    EXPECT_EQ(QtDisplayPlatform::displayIdOf(*primary), displays[0].id);
    EXPECT_EQ(QtDisplayPlatform().activeDisplays()[0].id, displays[0].id);
    // The offscreen platform publishes no profiles.
    EXPECT_EQ(platform.displayProfile(displays[0].id).status, DisplayPlatform::ProfileStatus::NoProfile);
    EXPECT_EQ(platform.displayProfile(-1).status, DisplayPlatform::ProfileStatus::NoProfile);
    EXPECT_FALSE(platform.setDisplayProfile(displays[0].id, "/usr/share/color/icc/sRGB.icc"));

    // Points on the screen's area, its far edges excluded.
    const QRect area = primary->geometry();
    EXPECT_EQ(platform.displayAt(QPointF(area.topLeft())).id, displays[0].id);
    EXPECT_EQ(platform.displayAt(QPointF(area.left() + area.width() - 0.5, area.top())).id, displays[0].id);
    EXPECT_FALSE(platform.displayAt(QPointF(area.left() + area.width(), area.top())).isValid());
}

TEST(QtDisplayPlatform, OtherThreadsSeeWhatTheGuiThreadSawLast) {
    QtDisplayPlatform platform;
    QList<DisplayInfo> before;
    std::unique_ptr<QThread> early(QThread::create([&] { before = platform.activeDisplays(); }));
    early->start();
    early->wait();
    EXPECT_TRUE(before.isEmpty()); // nothing seen yet, and Qt's screens are not read off the GUI thread

    const QList<DisplayInfo> seen = platform.activeDisplays();
    QList<DisplayInfo> after;
    std::unique_ptr<QThread> late(QThread::create([&] { after = platform.activeDisplays(); }));
    late->start();
    late->wait();
    ASSERT_EQ(after.size(), seen.size());
    EXPECT_EQ(after[0].id, seen[0].id);
    EXPECT_EQ(after[0].geometry, seen[0].geometry);
}

TEST(DisplayProfileCache, StoresEachProfileOnceUnderItsDigest) {
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(srgb.isEmpty());
    const QString path = DisplayProfileCache::store(srgb);
    // The digest as `md5sum /usr/share/color/icc/sRGB.icc` prints it would do as well; compute it here.
    EXPECT_EQ(path,
              DisplayProfileCache::folder() + QCryptographicHash::hash(srgb, QCryptographicHash::Md5).toHex() + ".icc");
    EXPECT_EQ(readFile(path), srgb);
    const QDateTime written = QFileInfo(path).lastModified();
    EXPECT_EQ(DisplayProfileCache::store(srgb), path);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);

    // A file cut short is replaced whole.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(srgb.left(100));
    }
    EXPECT_EQ(DisplayProfileCache::store(srgb), path);
    EXPECT_EQ(readFile(path), srgb);

    EXPECT_EQ(DisplayProfileCache::store({}), QString());
}

TEST(DisplayProfileCache, ThreadsStoringTogetherLeaveOneWholeFile) {
    QByteArray big = readFile("/usr/share/color/icc/ITULab.icc");
    ASSERT_FALSE(big.isEmpty());
    const QString expected =
        DisplayProfileCache::folder() + QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex() + ".icc";
    QFile::remove(expected);

    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<QString> results(8);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back(QThread::create([&, i] { results[i] = DisplayProfileCache::store(big); }));
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        thread->wait();
    for (const QString& result : results)
        EXPECT_EQ(result, expected);
    EXPECT_EQ(readFile(expected), big);
}
