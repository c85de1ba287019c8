#pragma once

#include "CatalogueLoad.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <optional>
#include <utility>

// The read of database.json the service's constructor started on the intake's thread: finished there, taken on the
// GUI thread, by waiting for it or once it is done.
class PendingCatalogueRead {
public:
    // On the reading thread: the read is done.
    void finish(CatalogueRead&& read) {
        {
            QMutexLocker lock(&mutex);
            result = std::move(read);
            finished = true;
        }
        done.wakeAll();
    }
    // The read, once it is done: waiting for it when asked, else nothing while it runs.
    std::optional<CatalogueRead> take(bool wait) {
        QMutexLocker lock(&mutex);
        if (!finished && !wait)
            return std::nullopt;
        while (!finished)
            done.wait(&mutex);
        return std::move(result);
    }

private:
    QMutex mutex;
    QWaitCondition done;
    bool finished = false;
    CatalogueRead result;
};
