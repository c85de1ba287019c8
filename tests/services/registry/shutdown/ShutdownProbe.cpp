// Starts the services as the application does, queues thumbnail-like tasks that keep using the services, and
// returns from main while several of them are still running.

#include "Global.h"
#include "SlowThumbnailTask.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QThreadPool>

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
    return 0;
}
