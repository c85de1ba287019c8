// Starts the services as the application does, queues thumbnail-like tasks that keep using the services, and
// returns from main while several of them are still running. With the argument "stuck", one more task never ends
// (as a read on a file system that no longer answers would not). With "uncancellable", in the home the caller gave
// it, the user's last changes (a setting, a photograph added) are made while a task that cannot be cancelled runs
// (as a HEIC decode does), and the program ends as the application's main ends it after its window closed; it says
// "ending" on its standard output at the moment the window would have gone.

#include "AssetDatabaseService.h"
#include "Global.h"
#include "SettingsService.h"
#include "SlowThumbnailTask.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>
#include <cstdio>
#include <cstring>

namespace {

int endAsTheApplicationDoes(const QString& photo) {
    Global::shared()->initialize();
    static QThreadPool* pool = new QThreadPool;
    Global::shared()->registerWorkerPool(pool);
    static QSemaphore started, never;
    pool->start([] {
        started.release();
        never.acquire();
    });
    started.acquire();
    SettingsService* settings = Global::shared()->settingsService;
    settings->exportFolder = QStringLiteral("/the/last/folder/chosen");
    settings->save();
    Global::shared()->assetDatabaseService->addFilePaths({photo});
    std::fputs("ending\n", stdout);
    std::fflush(stdout);
    const QDeadlineTimer end(Global::exitWaitMs);
    Global::shared()->endProgram(end);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "uncancellable") == 0) {
        QApplication app(argc, argv);
        return endAsTheApplicationDoes(QString::fromLocal8Bit(argv[2]));
    }
    TestEnvironment::prepare();
    QApplication app(argc, argv);
    Global::shared()->initialize();

    // Never freed, like the pool of a service that lives until exit.
    static QThreadPool* pool = new QThreadPool;
    pool->setMaxThreadCount(4);
    Global::shared()->registerWorkerPool(pool);
    for (int i = 0; i < 24; ++i)
        pool->start(new SlowThumbnailTask(i, 150));
    while (SlowThumbnailTask::started().loadRelaxed() < 4)
        QThread::msleep(1);
    if (argc > 1 && std::strcmp(argv[1], "stuck") == 0) {
        static QThreadPool* stuck = new QThreadPool;
        Global::shared()->registerWorkerPool(stuck);
        static QSemaphore never;
        stuck->start([] { never.acquire(); });
    }
    return 0;
}
