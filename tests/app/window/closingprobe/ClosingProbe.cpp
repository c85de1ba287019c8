// Holds the data folder of the home it is given, as the application does, starts a task that ends only when a line
// arrives on its standard input (a drain held on a semaphore), says "ending" on its standard output, and ends as the
// application's main ends after its window closed: later starts are told it is closing, the work is waited for
// within the end's bound, and the folder is let go only after that.
#include "Global.h"
#include "InstanceGuard.h"
#include "MiscServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InstanceGuard guard(MiscServices::dataFolderRoot());
    if (guard.settle() != InstanceGuard::Settled::Owner)
        return 3;
    Global::shared()->initialize();

    static QSemaphore started, gate;
    static QThreadPool* pool = new QThreadPool;
    Global::shared()->registerWorkerPool(pool);
    pool->start([] {
        started.release();
        gate.acquire();
    });
    started.acquire();
    std::thread([] {
        char line[64];
        if (std::fgets(line, sizeof line, stdin))
            gate.release();
    }).detach();

    std::fputs("ending\n", stdout);
    std::fflush(stdout);
    const QDeadlineTimer end(Global::exitWaitMs);
    guard.beginClosing();
    Global::shared()->endProgram(end);
    return 0;
}
