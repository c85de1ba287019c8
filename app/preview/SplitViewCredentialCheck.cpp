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
    if (QFileInfo(path).isFile())
        found = C2paService::fileHasC2pa(path);
    emit finished(path, checkNumber, found);
}
