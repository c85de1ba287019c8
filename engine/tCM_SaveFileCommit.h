#pragma once

#include <QSaveFile>

// Commits a QSaveFile only when every byte written to it reached its temporary file, and cancels it otherwise:
// Qt 6.4's commit() reports success, and puts the file in place of the old one, when its last buffered write
// failed (a full disk).
inline bool tCM_commitSaveFile(QSaveFile& file) {
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
