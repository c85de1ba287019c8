// What a DNG camera profile may cost: its tone curve and maps capped, and its copies sharing what was read.
#include "../services/ReadingBudget.h"
#include "DcpTestBuilder.h"
#include "tCM_ColorProfileDCP.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using DCP = tCM_ColorProfileDCP;

namespace {

const double kMatrix[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};

// A camera profile of one colour matrix, with a tone curve of `points` points of y = x^(1/2.2) (none for 0) and,
// when `dims` are given, a hue/saturation map of that grid.
QByteArray cameraProfile(int points, const QList<quint32>& dims = {}) {
    DcpTestBuilder b;
    b.matrix(50721, kMatrix).shortValue(50778, 21);
    if (!dims.isEmpty()) {
        b.longs(50937, dims);
        QList<float> map;
        const qint64 values = qint64(dims[0]) * dims[1] * dims[2] * 3;
        map.reserve(values);
        for (qint64 i = 0; i < values; ++i)
            map.append(i % 3 == 0 ? 0.0f : 1.0f);
        b.floats(50938, map);
    }
    if (points > 0) {
        QList<float> curve;
        curve.reserve(2 * points);
        for (int i = 0; i < points; ++i) {
            const double x = double(i) / (points - 1);
            curve << float(x) << float(std::pow(x, 1 / 2.2));
        }
        b.floats(50940, curve);
    }
    return b.build();
}

TEST(DcpLimits, ToneCurvesBeyondTheCapAreResampled) {
    const struct {
        int points;
        int kept;
    } cases[] = {{2, 2},
                 {1025, 1025},
                 {DCP::kMaxToneCurvePoints, DCP::kMaxToneCurvePoints},
                 {DCP::kMaxToneCurvePoints + 1, DCP::kMaxToneCurvePoints},
                 {1000000, DCP::kMaxToneCurvePoints}};
    for (const auto& c : cases) {
        const QByteArray bytes = cameraProfile(c.points);
        // Before, the million points alone were kept as a map of some 80 MB, in each copy of the profile.
        ReadingBudget budget(256ll << 20);
        const std::unique_ptr<DCP> profile(DCP::createProfile(bytes));
        ASSERT_TRUE(profile) << c.points;
        const tCM_GradationCurve& curve = profile->toneCurve();
        EXPECT_EQ(curve.size(), c.kept) << c.points;
        EXPECT_LT(budget.residentGrowth(), 48ll << 20) << c.points;
        // The ends stay, and a resampled curve is the one the file holds to better than a 16-bit level.
        EXPECT_EQ(curve.x(0), 0.0);
        EXPECT_NEAR(curve.x(curve.size() - 1), 1.0, 1e-7);
        EXPECT_NEAR(curve.y(curve.size() - 1), 1.0, 1e-6);
        if (c.points > c.kept) {
            for (double x : {0.01, 0.18, 0.5, 0.9})
                EXPECT_NEAR(curve.apply(x), std::pow(x, 1 / 2.2), 1.0 / 65535) << c.points << " at " << x;
        }
    }
}

// A file's later point of an x replaces an earlier one, also when the curve is resampled.
TEST(DcpLimits, ALaterPointOfTheSameXWinsInALongCurve) {
    QList<float> curve;
    for (int i = 0; i < 5000; ++i) {
        const float x = float(i) / 4999.0f;
        curve << x << x;
    }
    curve << 1.0f << 0.5f; // the last x again, lower
    DcpTestBuilder b;
    b.matrix(50721, kMatrix).shortValue(50778, 21).floats(50940, curve);
    const std::unique_ptr<DCP> profile(DCP::createProfile(b.build()));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->toneCurve().size(), DCP::kMaxToneCurvePoints);
    EXPECT_NEAR(profile->toneCurve().apply(1.0), 0.5, 1e-6);
    EXPECT_NEAR(profile->toneCurve().apply(0.25), 0.25, 1e-6);
}

TEST(DcpLimits, MapsBeyondTheCapAreRefused) {
    const struct {
        QList<quint32> dims;
        bool kept;
    } cases[] = {{{90, 30, 1}, true}, {{90, 30, 30}, true}, {{90, 30, 98}, false}, {{1024, 257, 1}, false}};
    for (const auto& c : cases) {
        const std::unique_ptr<DCP> profile(DCP::createProfile(cameraProfile(2, c.dims)));
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->hueSatMap1().isEmpty(), !c.kept) << c.dims[0] << " x " << c.dims[1] << " x " << c.dims[2];
    }
}

// Copies take the record their source read, without reading the file again and without holding its maps twice;
// a source whose maps were set since is read again, as it was made.
TEST(DcpLimits, CopiesShareWhatTheSourceRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("camera.dcp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cameraProfile(1025, {90, 30, 90})); // 243,000 grid points: 5.8 MB a map in memory
    }
    const std::unique_ptr<DCP> source(DCP::createProfile(path));
    ASSERT_TRUE(source);
    source->setTemperature(5000);
    ASSERT_TRUE(QFile::remove(path));
    {
        // Before, each copy read the file: without it, no copy was made; with it, each held the maps again.
        ReadingBudget budget(256ll << 20);
        std::vector<std::unique_ptr<tCM_ColorProfileIF>> copies;
        for (int i = 0; i < 30; ++i) {
            copies.emplace_back(tCM_ColorProfileIF::createProfile(*source));
            ASSERT_TRUE(copies.back()) << i;
        }
        const auto* copy = dynamic_cast<const DCP*>(copies.back().get());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->hueSatMap1().size(), 90 * 30 * 90 * 3);
        EXPECT_EQ(copy->toneCurve().size(), 1025);
        EXPECT_EQ(copy->temperature(), 5000.0);
        EXPECT_EQ(copy->path(), path);
        EXPECT_LT(budget.residentGrowth(), 4ll << 20);
    }
    // Changed maps are not what the source read: the copy reads the source again (here: its file, now gone).
    ASSERT_TRUE(source->setHueSatMap1({2, 2, 1}, QList<float>(12, 1.0f)));
    EXPECT_FALSE(tCM_ColorProfileIF::createProfile(*source));
}

} // namespace
