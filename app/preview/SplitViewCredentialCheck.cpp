#include "SplitViewCredentialCheck.h"

#include "C2paService.h"

#include <QFileInfo>

SplitViewCredentialCheck::SplitViewCredentialCheck(const QString& path, qint64 checkNumber)
    : path(path)
    , checkNumber(checkNumber) {
    setAutoDelete(true);
}

void SplitViewCredentialCheck::run() {
    bool found = false;
    // Only a plain file is opened: a pipe or a device named like an image would never end the read.
    if (QFileInfo(path).isFile()) {
        // The service belongs to the thread that made it: this one makes its own.
        C2paService service;
        found = service.fileHasC2pa(path);
    }
    emit finished(path, checkNumber, found);
}
