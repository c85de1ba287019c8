#include "Global.h"

#include "DisplayService.h"
#include "ImageLoader.h"
#include "ImageProcessor.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SlowThumbnailTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRunnable>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

TEST(Global, AFreshRegistryHoldsNoServices) {
    const Global registry;
    EXPECT_EQ(registry.settingsService, nullptr);
    EXPECT_EQ(registry.profileService, nullptr);
    EXPECT_EQ(registry.imageServicesWrapper, nullptr);
    EXPECT_EQ(registry.displayService, nullptr);
    EXPECT_EQ(Global::shared(), Global::shared());
}

TEST(Global, InitializeCreatesTheServicesInTheirOrder) {
    const QString config = MiscServices::vistrelLocation(VT_Config) + QStringLiteral("config.json");
    QFile::remove(config);
    Global* global = Global::shared();
    global->initialize();
    ASSERT_NE(global->displayService, nullptr);
    ASSERT_NE(global->profileService, nullptr);
    ASSERT_NE(global->settingsService, nullptr);
    ASSERT_NE(global->imageServicesWrapper, nullptr);
    // The settings took their defaults from the catalogue that existed before them.
    EXPECT_EQ(global->settingsService->previewColorSpace,
              global->profileService->getProfileByName(QStringLiteral("Adobe RGB (1998)")));
    EXPECT_EQ(global->settingsService->previewColorSpace.origin, ProfileOrigin::BuiltIn);
    // A first run leaves a config.json with the new device identifier.
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("deviceID")).toString(),
              global->settingsService->deviceID());

    // A second call rebuilds every service; the identifier is read back, not made again.
    const QString id = global->settingsService->deviceID();
    const ProfileService* oldCatalogue = global->profileService;
    global->initialize();
    EXPECT_NE(global->profileService, nullptr);
    EXPECT_NE(global->profileService, oldCatalogue);
    EXPECT_EQ(global->settingsService->deviceID(), id);
}

namespace {

bool writeFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("half an export")) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// What a process killed during an export leaves in the export's working folder (the writer's hidden part file, a
// whole temporary file, a signed one, a folder, a link to a file elsewhere) is gone once the services start again;
// the other caches and whatever a link pointed to stay.
TEST(Global, StartingTheServicesRemovesWhatAKilledExportLeftBehind) {
    const QString work = MiscServices::vistrelLocation(VT_Export);
    const QString thumbnails = MiscServices::vistrelLocation(VT_ImageThumbnails);
    const QString outside = MiscServices::vistrelLocation(VT_Cache) + QStringLiteral("kept-outside.tiff");
    const QStringList left = {work + QStringLiteral(".{0c1d}.tiff.5f3e.part.tiff"),
                              work + QStringLiteral("{7a0b9c2e-41d2-4f52-9d0e-3b8d6c1f2a11}.tiff"),
                              work + QStringLiteral("{1e2f3a4b-41d2-4f52-9d0e-3b8d6c1f2a11}_signed.png")};
    for (const QString& path : left)
        ASSERT_TRUE(writeFile(path));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("folder")));
    ASSERT_TRUE(writeFile(work + QStringLiteral("folder/inside.jpeg")));
    ASSERT_TRUE(writeFile(outside));
    ASSERT_TRUE(QFile::link(outside, work + QStringLiteral("link.tiff")));
    ASSERT_TRUE(writeFile(thumbnails + QStringLiteral("asset.jpg")));

    Global::shared()->initialize();

    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(thumbnails + QStringLiteral("asset.jpg")));
    QFile::remove(outside);
    QFile::remove(thumbnails + QStringLiteral("asset.jpg"));
}

namespace {

// A task that holds its thread until every queued task has been dropped unrun, so the test knows which tasks ran
// without depending on how long anything takes.
class GatedTask : public QRunnable {
public:
    struct Shared {
        QSemaphore started;
        QSemaphore gate;
        std::atomic<int> finished{0};
        std::atomic<int> dropped{0};
        int queued = 0;
    };
    explicit GatedTask(Shared* shared)
        : shared(shared) {}
    ~GatedTask() override {
        if (!ran && ++shared->dropped == shared->queued)
            shared->gate.release(2);
    }
    void run() override {
        ran = true;
        shared->started.release();
        shared->gate.acquire();
        ++shared->finished;
    }

private:
    Shared* shared;
    bool ran = false;
};

} // namespace

TEST(Global, DrainingClearsQueuedTasksAndWaitsForRunningOnes) {
    Global registry;
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(2);
    registry.registerWorkerPool(pool);
    registry.registerWorkerPool(pool);
    GatedTask::Shared shared;
    shared.queued = 38;
    for (int i = 0; i < 40; ++i)
        pool->start(new GatedTask(&shared));
    shared.started.acquire(2);
    // The two running tasks can only end once the other 38 are dropped; draining must then wait for them.
    registry.drainWorkerPools();
    EXPECT_EQ(shared.finished.load(), 2);
    EXPECT_EQ(shared.dropped.load(), 38);
    EXPECT_EQ(pool->activeThreadCount(), 0);
    delete pool; // a pool that goes first drops out of the registry
    registry.drainWorkerPools();
}

// The shutdown path of the real program: thumbnail-like tasks are still running (and more are queued) when main
// returns. The probe program ends exactly so; the registry must let the running tasks finish before the
// application's process-wide objects and its services go. Under AddressSanitizer a task that reached a deleted
// object ends the probe with an error report instead of the clean exit expected here.
TEST(GlobalShutdown, ReturningFromMainWithThumbnailTasksStillRunningEndsCleanly) {
    QProcess probe;
    probe.setProgram(QStringLiteral(VD_BINARY_DIR "/tests/services/registry/shutdown/vd_shutdown_probe"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    probe.setProcessEnvironment(environment);
    probe.start();
    ASSERT_TRUE(probe.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
}

// A task that never ends does not keep the program alive for ever after main returned: the end waits for it a
// bounded time, says so, and the process ends.
TEST(GlobalShutdown, ATaskThatNeverEndsHoldsTheEndOnlyForABoundedTime) {
    QProcess probe;
    probe.setProgram(QStringLiteral(VD_BINARY_DIR "/tests/services/registry/shutdown/vd_shutdown_probe"));
    probe.setArguments({QStringLiteral("stuck")});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    probe.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    probe.start();
    const bool ended = probe.waitForFinished(Global::exitWaitMs + 60000);
    if (!ended)
        probe.kill();
    ASSERT_TRUE(ended);
    EXPECT_LT(timer.elapsed(), Global::exitWaitMs + 30000);
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("ending without waiting for them"))) << errors.toStdString();
}

// The end of the program while a task that cannot be cancelled still runs (a HEIC decode): the user's last setting
// and the photograph just added are on the disk, and the process ends promptly, without waiting for the task.
TEST(GlobalShutdown, TheEndLeavesWorkThatCannotBeCancelledOnceTheUsersFilesAreSaved) {
    QTemporaryDir home;
    const QString photo = home.filePath(QStringLiteral("photo.png"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo));
    QProcess probe;
    probe.setProgram(QStringLiteral(VD_BINARY_DIR "/tests/services/registry/shutdown/vd_shutdown_probe"));
    probe.setArguments({QStringLiteral("uncancellable"), photo});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    probe.setProcessEnvironment(environment);
    probe.start();
    QElapsedTimer sinceEnding;
    while (!probe.canReadLine() && probe.waitForReadyRead(60000)) {
    }
    ASSERT_EQ(probe.readLine(), QByteArray("ending\n"));
    sinceEnding.start();
    const bool ended = probe.waitForFinished(60000);
    const qint64 took = sinceEnding.elapsed();
    if (!ended)
        probe.kill();
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 3000) << "a prompt end, not a wait for the task";
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("ending without waiting for them"))) << errors.toStdString();

    const QString config = home.filePath(QStringLiteral("data/Korvix/Vistrel/config/"));
    QFile settings(config + QStringLiteral("config.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(settings.readAll()).object().value(QStringLiteral("exportFolder")).toString(),
              QStringLiteral("/the/last/folder/chosen"));
    QFile catalogue(config + QStringLiteral("database.json"));
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    const QJsonArray assets =
        QJsonDocument::fromJson(catalogue.readAll()).object().value(QStringLiteral("assets")).toArray();
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(assets.at(0).toObject().value(QStringLiteral("path")).toString(), photo);
}

namespace {

// Holds a thread of its pool until the gate opens, then notes that it ended.
class HeldTask : public QRunnable {
public:
    HeldTask(QSemaphore& gate, std::atomic<bool>& ended)
        : gate(gate)
        , ended(ended) {}
    void run() override {
        gate.acquire();
        ended = true;
    }

private:
    QSemaphore& gate;
    std::atomic<bool>& ended;
};

} // namespace

// The owner of a pool that goes (the preview's loading and processing queues, when the window closes) waits for a
// running task, but not for good: one that has not ended within the bound (a read on a file system that no longer
// answers) is left to the registry, whose end of the program waits for it within its own bound, and the owner goes.
TEST(GlobalShutdown, APoolsOwnerWaitsForItsRunningTaskOnlyForABoundedTime) {
    struct Owner {
        const char* name;
        std::function<std::unique_ptr<QObject>()> make;
        std::function<QThreadPool*(QObject*)> pool;
    };
    const Owner owners[] = {
        {"the image loader", [] { return std::make_unique<ImageLoader>(); },
         [](QObject* owner) { return static_cast<ImageLoader*>(owner)->threadPool(); }},
        {"the image processor", [] { return std::make_unique<ImageProcessor>(); },
         [](QObject* owner) { return static_cast<ImageProcessor*>(owner)->threadPool(); }},
    };
    for (const Owner& owner : owners) {
        for (const bool endsInTime : {true, false}) {
            SCOPED_TRACE(std::string(owner.name) + (endsInTime ? ", the task ends in time" : ", the task hangs"));
            QSemaphore gate;
            std::atomic<bool> ended{false};
            std::unique_ptr<QObject> object = owner.make();
            const QPointer<QThreadPool> pool = owner.pool(object.get());
            pool->start(new HeldTask(gate, ended));
            // The gate opens a moment after the owner begins to go, or long after the bound: the test never hangs.
            std::thread opener([&gate, endsInTime] {
                QThread::msleep(endsInTime ? 300 : Global::ownerWaitMs + 3000);
                gate.release();
            });
            QElapsedTimer timer;
            timer.start();
            object.reset();
            const qint64 took = timer.elapsed();
            if (endsInTime) {
                EXPECT_TRUE(ended.load());
                EXPECT_TRUE(pool.isNull());
            } else {
                EXPECT_GE(took, Global::ownerWaitMs - 50);
                EXPECT_LT(took, Global::ownerWaitMs + 1500);
                EXPECT_FALSE(ended.load());
                EXPECT_FALSE(pool.isNull());
            }
            opener.join();
            if (pool)
                pool->waitForDone();
            EXPECT_TRUE(ended.load());
        }
    }
}

// Once the program is ending, an owner that goes leaves its running task to the end's one bounded wait at once,
// instead of each owner waiting in turn (the loader, the processor and the export queue would add up their waits).
TEST(GlobalShutdown, OnceTheProgramEndsAPoolsOwnerGoesWithoutWaiting) {
    Global registry;
    registry.beginEnd();
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    std::atomic<bool> ended{false};
    pool->start(new HeldTask(gate, ended));
    // Waits in the queue: dropped unrun. Its own gate is open, so that it would end at once and say so, had it run.
    QSemaphore openGate(1);
    std::atomic<bool> queuedRan{false};
    pool->start(new HeldTask(openGate, queuedRan));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(registry.retireWorkerPool(pool, 5000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(pool->parent(), nullptr) << "adopted by the registry";
    gate.release();
    EXPECT_TRUE(registry.drainWorkerPools(10000));
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(queuedRan.load()) << "the queued task never ran";

    // A pool with nothing running goes at once and stays its owner's.
    QThreadPool idle;
    EXPECT_TRUE(registry.retireWorkerPool(&idle, 5000));
}
