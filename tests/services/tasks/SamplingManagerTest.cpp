#include "SamplingManager.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "SamplingTask.h"
#include "TestProfileRecords.h"

#include "WaitUntil.h"
#include <QSet>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TestProfileRecords::builtIn;

TEST(SamplingBlockMean, CornerEdgesAndOutside) {
    // Red is 10 in the top-left 5 x 5 corner and 200 elsewhere: the corner block at (0, 0) takes just those 25.
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(qRgb(200, 0, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(10, x, y));
    QRgb mean = 0;
    ASSERT_TRUE(SamplingTask::blockMean(image, 0, 0, mean));
    EXPECT_EQ(qRed(mean), 10);
    EXPECT_EQ(qGreen(mean), 2); // (0 + 1 + 2 + 3 + 4) * 5 / 25
    EXPECT_EQ(qAlpha(mean), 255);

    // Red 10 and 11 average to 10: the fraction is dropped.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(10, 0, 0));
    two.setPixel(1, 0, qRgb(11, 0, 0));
    ASSERT_TRUE(SamplingTask::blockMean(two, 0, 0, mean));
    EXPECT_EQ(qRed(mean), 10);

    const QPoint outside[] = {{-5, 0}, {24, 3}, {3, -5}, {3, 24}};
    for (const QPoint& p : outside)
        EXPECT_FALSE(SamplingTask::blockMean(image, p.x(), p.y(), mean)) << p.x() << "," << p.y();
    EXPECT_TRUE(SamplingTask::blockMean(image, -4, -4, mean));
    EXPECT_FALSE(SamplingTask::blockMean(QImage(), 0, 0, mean));
}

class SamplingManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
    static QList<SamplingResult>* record(SamplingManager& manager) {
        auto* results = new QList<SamplingResult>;
        QObject::connect(&manager, &SamplingManager::sampleReady, &manager,
                         [results](const SamplingResult& r) { results->append(r); });
        return results;
    }
    static void waitFor(const QList<SamplingResult>& results, int n) {
        waitUntil([&] { return results.size() >= n; });
    }
    static void settle() {
        waitUntil([] { return false; }, 300);
    }
    SamplingRequest request(int x = 2, int y = 2) const {
        SamplingRequest r;
        r.requestId = 999; // replaced by the manager
        r.image = ImageFixtures::gradient(8, 8);
        r.image.fill(qRgb(255, 255, 255));
        r.sourceProfile = builtIn(BuiltInProfile::SRgb);
        r.targetProfile = builtIn(BuiltInProfile::AdobeRgb1998);
        r.x = x;
        r.y = y;
        return r;
    }
};

TEST_F(SamplingManagerTest, NumbersRequestsAndMeasures) {
    SamplingManager manager;
    EXPECT_EQ(manager.threadPool()->maxThreadCount(), 3);
    std::unique_ptr<QList<SamplingResult>> results(record(manager));
    QList<SamplingResult>& ready = *results;
    EXPECT_EQ(manager.requestSample(request()), 1);
    waitFor(ready, 1);
    ASSERT_EQ(ready.size(), 1);
    const SamplingResult white = ready[0];
    EXPECT_EQ(white.requestId, 1);
    EXPECT_NEAR(white.sourceLab.L, 100.0, 0.1);
    EXPECT_NEAR(white.targetLab.L, 100.0, 0.1);
    EXPECT_NEAR(white.targetXyY.x, 0.3457, 0.001);

    // Outside the image: zeros with the request's number. Target None: source values, zero target values.
    EXPECT_EQ(manager.requestSample(request(50, 50)), 2);
    waitFor(ready, 2);
    SamplingRequest noTarget = request();
    noTarget.targetProfile = ProfileData();
    EXPECT_EQ(manager.requestSample(noTarget), 3);
    waitFor(ready, 3);
    ASSERT_EQ(ready.size(), 3);
    for (const SamplingResult& r : std::as_const(ready)) {
        if (r.requestId == 2) {
            EXPECT_EQ(r.sourceLab.L, 0.0);
            EXPECT_EQ(r.targetXyY.Y, 0.0);
        } else if (r.requestId == 3) {
            EXPECT_NEAR(r.sourceXyY.Y, 100.0, 0.1);
            EXPECT_EQ(r.targetLab.L, 0.0);
            EXPECT_EQ(r.targetXyY.x, 0.0);
        }
    }
}

TEST_F(SamplingManagerTest, NewestPendingWinsAndCancelDropsOlderResults) {
    SamplingManager manager;
    std::unique_ptr<QList<SamplingResult>> results(record(manager));
    QList<SamplingResult>& ready = *results;
    // Three start at once; of the three sent while they run only the last is kept waiting.
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids.append(manager.requestSample(request()));
    EXPECT_EQ(ids, QList<qint64>({1, 2, 3, 4, 5, 6}));
    waitFor(ready, 4);
    settle();
    QSet<qint64> answered;
    for (const SamplingResult& r : std::as_const(ready))
        answered.insert(r.requestId);
    EXPECT_EQ(answered, QSet<qint64>({1, 2, 3, 6}));

    // Requests sent before cancelAll are not delivered; the next number skips one.
    ready.clear();
    const qint64 before = manager.requestSample(request());
    manager.cancelAll();
    const qint64 after = manager.requestSample(request());
    EXPECT_EQ(before, 7);
    EXPECT_EQ(after, 9);
    waitFor(ready, 1);
    settle();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].requestId, 9);
}

} // namespace
