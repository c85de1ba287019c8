// Starts the services as the application does, queues thumbnail-like tasks that keep using the services, and
// returns from main while several of them are still running. With the argument "stuck", one more task never ends
// (as a read on a file system that no longer answers would not).

#include "Global.h"
#include "SlowThumbnailTask.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <cstring>

int main(int argc, char** argv) {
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
