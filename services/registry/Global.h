#pragma once

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QThreadPool>

class AssetDatabaseService;
class ColorServicesWrapper;
class DisplayService;
class ImageServicesWrapper;
class ProfileService;
class SamplingManager;
class SettingsService;

// The registry of the application's long-lived services. Start-up creates them once with initialize(), in the
// order of their dependencies; from then on every screen, service and worker task reaches them here. Global owns
// them and deletes them at process exit. Every worker pool registered with it is drained (queued tasks dropped,
// running ones waited for) when the application object is destroyed, and again before the first service is
// deleted, so no task still running can reach a service that is already gone.
//
// A service joins the registry with a member below, a step in initialize() and a line in the destructor.
class Global {
public:
    static Global* shared();

    Global() = default;
    ~Global();
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    // Empties the export's working folder, then creates every service. A second call rebuilds them, each new one
    // existing before its predecessor goes (it must not come while an export runs).
    void initialize();

    // Pools whose tasks use the services. Each is cleared and waited for before the first service is deleted; a
    // pool destroyed earlier simply drops out of the list.
    void registerWorkerPool(QThreadPool* pool);
    // Takes over a pool whose owner goes while some of its tasks still run (a window closed during an export): it
    // is drained with the others, so its tasks end before any service goes, and deleted with the registry.
    void adoptWorkerPool(QThreadPool* pool);
    // Drops every queued task of the registered pools and waits for the running ones, at most timeoutMs (without a
    // bound when negative); false when some were still running then.
    bool drainWorkerPools(int timeoutMs = -1);
    // For the owner of a pool that is going (the preview's queues and the export queue when the window closes):
    // drops the pool's queued tasks and waits for its running ones at most waitMs. Should some still run then (a read
    // on a file system that no longer answers), the warning is logged (a general one when empty) and the pool is
    // adopted, so that the owner goes at once and the end of the program waits for those tasks within its own bound.
    // False when the pool was adopted.
    // Once the program is ending (beginEnd), the pool is adopted without a wait: the end waits for every pool's
    // tasks at once.
    bool retireWorkerPool(QThreadPool* pool, int waitMs = ownerWaitMs, const QString& warning = QString());

    // The program is ending (its window closed): owners of pools that go from now on leave their running tasks to
    // endProgram, which waits for all of them together within one bound, instead of each waiting in turn.
    void beginEnd();
    // Whether beginEnd has been called: long work on a worker thread stops early. Any thread.
    bool isEnding() const { return ending.loadAcquire() != 0; }
    // The end of the program, once its window has gone: drops the queued tasks of every pool, waits for the running
    // ones until the deadline, and sees that the catalogue's last change is on the disk (the settings are written on
    // each change). Should tasks still run then (a decode that cannot be cancelled, a read that hangs), the process
    // ends at once with the given status, leaving them unfinished and saying so: nothing they write reaches the
    // user's kept files, and what they leave in the cache (staged files, never a half thumbnail) is what a killed
    // process leaves, which the next start and Clean up clear. Returns when every task has ended.
    void endProgram(const QDeadlineTimer& deadline, int status = 0);

    // How long the end of the program waits for worker tasks after the window closed.
    static constexpr int exitWaitMs = 2000;
    // How long an owner of a pool waits for its running tasks when it goes, before the registry takes them over.
    static constexpr int ownerWaitMs = 2000;

    SettingsService* settingsService = nullptr;
    ProfileService* profileService = nullptr;
    AssetDatabaseService* assetDatabaseService = nullptr;
    ImageServicesWrapper* imageServicesWrapper = nullptr;
    DisplayService* displayService = nullptr;
    ColorServicesWrapper* colorServicesWrapper = nullptr;
    SamplingManager* samplingManager = nullptr;

private:
    QList<QPointer<QThreadPool>> workerPools;
    QList<QThreadPool*> adoptedPools;
    QAtomicInt ending = 0;
};
