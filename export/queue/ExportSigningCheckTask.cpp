#include "ExportSigningCheckTask.h"

#include <utility>

ExportSigningCheckTask::ExportSigningCheckTask(ExportSigningCheck check, QSharedPointer<QAtomicInt> cancelFlag)
    : check(std::move(check))
    , cancelFlag(std::move(cancelFlag)) {
    setAutoDelete(true);
}

void ExportSigningCheckTask::run() {
    emit checked(check ? check(cancelFlag) : QString());
}
