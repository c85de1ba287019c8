#include "ExportManager.h"
#include "AppConfig.h"
#include "ExportTestSupport.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace ExportTestSupport;

namespace {

// Every signal of the manager in the order it came, as one line each.
struct Recorder {
    QStringList events;
    QList<QPixmap> thumbnails;
    bool finished = false;

    explicit Recorder(ExportManager& manager) {
        QObject::connect(&manager, &ExportManager::progressUpdated,
                         [this](int v, int t) { events.append(QStringLiteral("progress %1/%2").arg(v).arg(t)); });
        QObject::connect(&manager, &ExportManager::slotFinished, [this](int slot, int remaining) {
            events.append(QStringLiteral("slotFinished %1 %2").arg(slot).arg(remaining));
        });
        QObject::connect(&manager, &ExportManager::exportFinished, [this](int s, int f) {
            events.append(QStringLiteral("exportFinished %1 %2").arg(s).arg(f));
            finished = true;
        });
        QObject::connect(
            &manager, &ExportManager::exportFailed,
            [this](const QString& path, const QString& error, ExportResult::C2paErrorType type) {
                events.append(
                    QStringLiteral("exportFailed %1 %2 %3").arg(QFileInfo(path).fileName(), error).arg(int(type)));
            });
        QObject::connect(&manager, &ExportManager::updateSlot,
                         [this](int slot, const QString& path, const QString&, const QPixmap& thumbnail) {
                             starts.insert(slot, QFileInfo(path).fileName());
                             thumbnails.append(thumbnail);
                         });
    }
    // The source each slot showed last.
    QHash<int, QString> starts;

    QStringList ofKind(const QString& kind) const { return events.filter(QRegularExpression("^" + kind + " ")); }
};

class ExportManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        for (int i = 1; i <= 6; ++i) {
            const QString path = sources.filePath(QStringLiteral("job%1.png").arg(i));
            ASSERT_TRUE(testImage(16, 12).save(path));
            paths.append(path);
        }
    }
    void TearDown() override { EXPECT_EQ(exportCacheEntries(), QStringList()); }

    QList<ExportJob> jobs(int n, bool signedJobs = true) {
        QList<ExportJob> list;
        for (int i = 0; i < n; ++i) {
            ExportJob j = job(paths[i], folder.path(), "PNG", catalogueProfile("sRGB"));
            j.embedC2pa = signedJobs;
            QPixmap thumbnail(8, 8);
            thumbnail.fill(QColor(i * 40, 10, 10));
            j.thumbnail = thumbnail;
            list.append(j);
        }
        return list;
    }
    QString name(int i) const { return QFileInfo(paths[i - 1]).fileName(); }

    QTemporaryDir sources, folder;
    QStringList paths;
    StubSigner stub;
};

} // namespace

TEST_F(ExportManagerTest, AnEmptyRunFinishesAtOnceWithNothingElse) {
    ExportManager manager;
    Recorder recorder(manager);
    manager.startExport({});
    EXPECT_EQ(recorder.events, QStringList({"exportFinished 0 0"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.events.size(), 1);
}

TEST_F(ExportManagerTest, SlotsAreHandedOutLowestFirstAndReusedAsTheyFree) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    stub.hold();
    Recorder recorder(manager);
    manager.startExport(jobs(5));
    ASSERT_TRUE(stub.waitForWaiting(3));
    EXPECT_EQ(recorder.starts.value(0), name(1));
    EXPECT_EQ(recorder.starts.value(1), name(2));
    EXPECT_EQ(recorder.starts.value(2), name(3));

    // Slot 1 ends first: the fourth job gets it, and the first ending counts 2 running + 2 pending.
    stub.release(paths[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.starts.value(1) == name(4); }));
    stub.release(paths[2]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.starts.value(2) == name(5); }));
    stub.release(paths[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.ofKind("slotFinished").size() == 3; }));
    stub.releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));

    const QStringList ends = recorder.ofKind("slotFinished");
    EXPECT_EQ(ends.mid(0, 3), QStringList({"slotFinished 1 4", "slotFinished 2 3", "slotFinished 0 2"}));
    // The last two end in either order, the second of them with nothing left.
    EXPECT_EQ(QSet<QString>({ends.value(3).section(' ', 0, 1), ends.value(4).section(' ', 0, 1)}),
              QSet<QString>({"slotFinished 1", "slotFinished 2"}));
    EXPECT_EQ(ends.value(3).section(' ', 2), "1");
    EXPECT_EQ(ends.value(4).section(' ', 2), "0");
    EXPECT_EQ(recorder.ofKind("progress"),
              QStringList({"progress 1/5", "progress 2/5", "progress 3/5", "progress 4/5", "progress 5/5"}));
    // The last job's progress comes before the end of the run.
    EXPECT_EQ(recorder.events.mid(recorder.events.size() - 2), QStringList({"progress 5/5", "exportFinished 5 0"}));
    EXPECT_EQ(filesIn(folder.path()).size(), 5);
}

TEST_F(ExportManagerTest, TheFifthJobTakesTheLowestOfTheSlotsFreeWhenItStarts) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    stub.hold();
    Recorder recorder(manager);
    manager.startExport(jobs(5));
    ASSERT_TRUE(stub.waitForWaiting(3));
    stub.release(paths[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.starts.value(1) == name(4); }));
    ASSERT_TRUE(stub.waitForWaiting(3));
    // Slots 2 and 0 end before the GUI thread hears of either: when the fifth job starts, both are free.
    QThreadPool* pool = manager.findChild<QThreadPool*>();
    stub.release(paths[2]);
    stub.release(paths[0]);
    QElapsedTimer wait;
    wait.start();
    while (pool->activeThreadCount() > 1 && wait.elapsed() < 10000) {
        QThread::msleep(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.starts.values().contains(name(5)); }));
    EXPECT_EQ(recorder.starts.key(name(5)), 0);
    stub.releaseAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.events.last(), "exportFinished 5 0");
}

TEST_F(ExportManagerTest, StepsReachTheProgressRowsWithTheJobsThumbnails) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    QList<QPair<int, QString>> steps;
    QObject::connect(&manager, &ExportManager::updateSlot,
                     [&](int slot, const QString&, const QString& step, const QPixmap& thumbnail) {
                         steps.append({slot, step});
                         EXPECT_FALSE(thumbnail.isNull());
                         EXPECT_EQ(thumbnail.size(), QSize(8, 8));
                     });
    Recorder recorder(manager);
    manager.startExport(jobs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    const AppStrings::ExportProcess& t = AppConfig::shared()->strings.exportProcess;
    EXPECT_EQ(steps,
              (QList<QPair<int, QString>>{{0, t.preparing}, {0, t.applyingColor}, {0, t.saving}, {0, t.embedding}}));
    EXPECT_EQ(recorder.thumbnails.first().toImage().pixelColor(0, 0), QColor(0, 10, 10));
}

// Export all hands rows off view without a pixmap: their progress rows show the catalogue's cached thumbnail, and a
// file there that is no small picture shows none, without holding the export up.
TEST_F(ExportManagerTest, AJobWithoutAPixmapShowsItsCachedThumbnail) {
    QImage cached(12, 9, QImage::Format_RGB32);
    cached.fill(QColor(200, 40, 40));
    const QString small = sources.filePath("small.jpg");
    ASSERT_TRUE(cached.save(small, "JPG", 95));
    const QString large = sources.filePath("large.png");
    ASSERT_TRUE(QImage(2000, 4, QImage::Format_RGB32).save(large));
    QFile text(sources.filePath("text.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0);
    text.close();
    // A pipe would never end the read: opening it alone waits for a writer.
    const QString pipe = sources.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString file;
        QSize shown;
    } cases[] = {{small, QSize(12, 9)},
                 {large, QSize()},
                 {text.fileName(), QSize()},
                 {sources.filePath("gone.jpg"), QSize()},
                 {pipe, QSize()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ExportManager manager;
        manager.setSigner(stub.signer());
        Recorder recorder(manager);
        QList<ExportJob> list = jobs(1, false);
        list[0].thumbnail = QPixmap();
        list[0].thumbnailFile = c.file;
        manager.startExport(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
        EXPECT_EQ(recorder.events.last(), "exportFinished 1 0");
        ASSERT_FALSE(recorder.thumbnails.isEmpty());
        const QPixmap shown = recorder.thumbnails.first();
        EXPECT_EQ(shown.isNull() ? QSize() : shown.size(), c.shown);
        if (!shown.isNull()) {
            const QColor centre = shown.toImage().pixelColor(6, 4);
            EXPECT_NEAR(centre.red(), 200, 8);
            EXPECT_NEAR(centre.green(), 40, 8);
        }
    }
}

TEST_F(ExportManagerTest, ACancelledRunEndsWithTheRunningJobsAndCountsWhatSucceeded) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    stub.hold();
    Recorder recorder(manager);
    // The first job succeeds; the cancellation comes as its progress is reported, before the next job can start.
    QObject::connect(&manager, &ExportManager::progressUpdated, &manager, [&](int value) {
        if (value == 1) {
            manager.cancelExport();
        }
    });
    manager.startExport(jobs(5));
    ASSERT_TRUE(stub.waitForWaiting(3));
    stub.release(paths[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.ofKind("progress"), QStringList({"progress 1/5", "progress 2/5", "progress 3/5"}));
    EXPECT_EQ(recorder.events.last(), "exportFinished 1 0");
    EXPECT_TRUE(recorder.ofKind("exportFailed").isEmpty());
    EXPECT_EQ(stub.requests().size(), 3);
    EXPECT_EQ(filesIn(folder.path()).size(), 1);
}

// The worked example's state, two started and three waiting, arises when the cancellation comes between the queue's
// start calls; the test makes it by running two of them itself.
TEST_F(ExportManagerTest, CancellingWithTwoRunningAndThreePendingStopsAtTwoOfFive) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    stub.hold();
    Recorder recorder(manager);
    manager.startExport(jobs(5));
    QCoreApplication::removePostedEvents(&manager, QEvent::MetaCall);
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "startNextJob"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "startNextJob"));
    ASSERT_TRUE(stub.waitForWaiting(2));
    manager.cancelExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.ofKind("progress"), QStringList({"progress 1/5", "progress 2/5"}));
    const QStringList ends = recorder.ofKind("slotFinished");
    ASSERT_EQ(ends.size(), 2);
    EXPECT_NE(ends[0].section(' ', 1, 1), ends[1].section(' ', 1, 1));
    EXPECT_EQ(ends[0].section(' ', 2), "1");
    EXPECT_EQ(ends[1].section(' ', 2), "0");
    EXPECT_EQ(recorder.events.last(), "exportFinished 0 0");
    EXPECT_TRUE(recorder.ofKind("exportFailed").isEmpty());
    EXPECT_EQ(stub.requests().size(), 2);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(ExportManagerTest, FailuresAreCountedAndReportedOnceAndCancellationsNeither) {
    ExportManager manager;
    QList<ExportJob> list = jobs(3, false);
    list[0].sourcePath += ".missing";
    list[1].exportFormat = "GIF";
    Recorder recorder(manager);
    manager.startExport(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    const AppStrings::ExportProcess& t = AppConfig::shared()->strings.exportProcess;
    EXPECT_EQ(recorder.ofKind("exportFailed").size(), 2);
    EXPECT_TRUE(recorder.ofKind("exportFailed")
                    .contains(QStringLiteral("exportFailed %1 %2 0")
                                  .arg(name(1) + ".missing", t.couldNotLoad + " The file does not exist.")));
    EXPECT_EQ(recorder.events.last(), "exportFinished 1 2");
    // A failure is no export done: the count reaches the one export that was.
    EXPECT_EQ(recorder.ofKind("progress").size(), 3);
    EXPECT_EQ(recorder.ofKind("progress").filter("progress 1/3").size() +
                  recorder.ofKind("progress").filter("progress 0/3").size(),
              3);
    EXPECT_EQ(recorder.ofKind("progress").last(), "progress 1/3");

    // A signing failure that uses the word is a failure; a cancelled wait is not.
    StubSigner failing;
    failing.setOutcome({ExportResult::OtherError, "Request cancelled by the signing service", false});
    manager.setSigner(failing.signer());
    recorder.finished = false;
    manager.startExport(jobs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.events.last(), "exportFinished 0 1");
    EXPECT_EQ(recorder.ofKind("exportFailed").last(),
              QStringLiteral("exportFailed %1 Request cancelled by the signing service 2").arg(name(1)));

    StubSigner cancelledWait;
    cancelledWait.setOutcome({ExportResult::NoError, QString(), true});
    manager.setSigner(cancelledWait.signer());
    recorder.finished = false;
    manager.startExport(jobs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.events.last(), "exportFinished 0 0");
    EXPECT_EQ(recorder.ofKind("exportFailed").size(), 3);
}

TEST_F(ExportManagerTest, AStartDuringARunIsRefusedWithAWarningOnly) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    stub.hold();
    Recorder recorder(manager);
    manager.startExport(jobs(2));
    ASSERT_TRUE(stub.waitForWaiting(2));
    {
        LogCapture log;
        manager.startExport(jobs(1));
        EXPECT_TRUE(log.messages(QtWarningMsg)
                        .contains("ExportManager::startExport called while an export is already in progress."));
    }
    // Also while a cancelled run still has its tasks running.
    manager.cancelExport();
    {
        LogCapture log;
        manager.startExport(jobs(1));
        EXPECT_TRUE(log.messages(QtWarningMsg)
                        .contains("ExportManager::startExport called while an export is already in progress."));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.ofKind("progress"), QStringList({"progress 1/2", "progress 2/2"}));
    EXPECT_EQ(stub.requests().size(), 2);

    // The flag stays raised after the run and is lowered by the next accepted start.
    recorder.finished = false;
    StubSigner plain;
    manager.setSigner(plain.signer());
    manager.startExport(jobs(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.events.last(), "exportFinished 1 0");
}

// A run whose signed jobs cannot be signed (no service, an address that cannot be used, no certificate) says so
// once, before any of them is converted; its unsigned jobs still export.
TEST_F(ExportManagerTest, ASignedRunThatCannotSignSaysSoOnceBeforeConvertingAnything) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    QAtomicInt checks = 0;
    manager.setSigningCheck([&checks](const QSharedPointer<QAtomicInt>&) {
        checks.fetchAndAddOrdered(1);
        return QStringLiteral("No signing service is set up.");
    });
    Recorder recorder(manager);
    QStringList unavailable;
    QObject::connect(&manager, &ExportManager::signingUnavailable, [&](const QString& message, int jobs) {
        unavailable.append(QStringLiteral("%1 %2").arg(message).arg(jobs));
    });
    QList<ExportJob> list = jobs(4);
    list.append(jobs(5, false).last());
    manager.startExport(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(checks.loadAcquire(), 1);
    EXPECT_EQ(unavailable, QStringList({"No signing service is set up. 4"}));
    EXPECT_TRUE(recorder.ofKind("exportFailed").isEmpty()) << "one report, not one per job";
    EXPECT_EQ(stub.requests().size(), 0);
    EXPECT_EQ(recorder.starts.values(), QStringList({name(5)})) << "only the unsigned job was started";
    EXPECT_EQ(recorder.ofKind("progress"), QStringList({"progress 1/5"}));
    EXPECT_EQ(recorder.events.last(), "exportFinished 1 4");
    EXPECT_EQ(filesIn(folder.path()).size(), 1);

    // A check that passes lets the run go, asked once for the whole run.
    manager.setSigner(stub.signer());
    manager.setSigningCheck([&checks](const QSharedPointer<QAtomicInt>&) {
        checks.fetchAndAddOrdered(1);
        return QString();
    });
    recorder.finished = false;
    manager.startExport(jobs(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(checks.loadAcquire(), 2);
    EXPECT_EQ(stub.requests().size(), 5);
    EXPECT_EQ(recorder.events.last(), "exportFinished 5 0");
    EXPECT_EQ(unavailable.size(), 1);
}

TEST_F(ExportManagerTest, ACancelDuringTheSigningCheckEndsTheRunWithNothingStarted) {
    ExportManager manager;
    manager.setSigner(stub.signer());
    // A check that waits for its service until it is told to stop, as the real one waits for a stalled service.
    manager.setSigningCheck([](const QSharedPointer<QAtomicInt>& flag) {
        QElapsedTimer waited;
        waited.start();
        while (flag->loadAcquire() == 0 && waited.elapsed() < 20000)
            QThread::msleep(5);
        return QStringLiteral("the service did not answer");
    });
    Recorder recorder(manager);
    int unavailable = 0;
    QObject::connect(&manager, &ExportManager::signingUnavailable, [&] { ++unavailable; });
    manager.startExport(jobs(3));
    {
        LogCapture log;
        manager.startExport(jobs(1));
        EXPECT_TRUE(log.messages(QtWarningMsg)
                        .contains("ExportManager::startExport called while an export is already in progress."));
    }
    QTimer::singleShot(100, &manager, &ExportManager::cancelExport);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(recorder.events, QStringList({"exportFinished 0 0"}));
    EXPECT_EQ(unavailable, 0);
    EXPECT_EQ(stub.requests().size(), 0);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(ExportManagerTest, OneSourceTwiceInOneRunGivesTwoFiles) {
    ExportManager manager;
    Recorder recorder(manager);
    QList<ExportJob> list = jobs(1, false);
    list.append(list.first());
    list.append(list.first());
    manager.startExport(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.finished; }));
    EXPECT_EQ(recorder.events.last(), "exportFinished 3 0");
    EXPECT_EQ(filesIn(folder.path()).size(), 3);
}

TEST_F(ExportManagerTest, DestructionCancelsAndWaitsForTasksThatStop) {
    auto manager = std::make_unique<ExportManager>();
    manager->setSigner(stub.signer());
    stub.hold();
    manager->startExport(jobs(5));
    ASSERT_TRUE(stub.waitForWaiting(3));
    QElapsedTimer timer;
    timer.start();
    manager.reset();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(stub.returned(), 3);
    EXPECT_EQ(stub.requests().size(), 3);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(ExportManagerTest, ATaskThatIgnoresTheFlagCannotHoldDestructionBeyondItsBound) {
    auto manager = std::make_unique<ExportManager>(nullptr, 300);
    manager->setSigner(stub.signer());
    stub.hold(false);
    manager->startExport(jobs(1));
    ASSERT_TRUE(stub.waitForWaiting(1));
    const QPointer<QThreadPool> pool = manager->findChild<QThreadPool*>();
    ASSERT_TRUE(pool);
    QElapsedTimer timer;
    timer.start();
    {
        LogCapture log;
        manager.reset();
        EXPECT_EQ(log.messages(QtWarningMsg).filter("[Export] Export tasks still running").size(), 1);
    }
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_GE(timer.elapsed(), 250);
    // The task ends once its wait does and its file goes; the registry keeps the idle pool until exit.
    stub.releaseAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pool && pool->activeThreadCount() == 0; }, 10000));
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

// The window closes while a task is still developing a RAW file, which no flag can interrupt: the manager's bounded
// wait ends, and the registry, which drains its pools before it releases a single service (when the application
// object goes and again at exit), waits for that task. Before, the task ran on in a detached thread and met the
// released services.
TEST_F(ExportManagerTest, ATaskStillLoadingWhenTheWindowClosesEndsBeforeTheServicesGo) {
    const QString raw = sources.filePath(QStringLiteral("slow.dng"));
    ASSERT_TRUE(ImageFixtures::writeCfaDng(raw, 1600, 1200, 0.18, {0.5, 0.2, 0.1}));
    auto manager = std::make_unique<ExportManager>(nullptr, 0);
    Recorder recorder(*manager);
    ExportJob j = job(raw, folder.path(), "TIFF", catalogueProfile("sRGB"));
    manager->startExport({j});
    // The step before the load is announced: the task is now developing the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.starts.isEmpty(); }, 10000));
    const QPointer<QThreadPool> pool = manager->findChild<QThreadPool*>();
    ASSERT_TRUE(pool);
    {
        LogCapture log;
        manager.reset();
    }
    ASSERT_TRUE(pool) << "the registry holds the pool of the task that still runs";
    Global::shared()->drainWorkerPools();
    EXPECT_EQ(pool->activeThreadCount(), 0);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty()) << "the task saw the flag and kept nothing";
}
