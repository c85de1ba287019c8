#pragma once

#include "ContentCredentialsSettings.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QAtomicInt>
#include <QList>
#include <QMetaType>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

// One file to export, filled by the export panel on the GUI thread from a thumbnail row and copies of the settings, so
// that a running export is not affected by later changes.
struct ExportJob {
    int slotId = 0;       // progress row 0, 1 or 2; given by the queue when the job starts
    QString sourcePath;   // the image file to export
    QString exportFolder; // destination folder
    QString exportFormat; // "TIFF", "PNG" or "JPEG"; the task refuses anything else
    ProfileData targetProfile;
    RenderingIntent intent = RenderingIntent::Perceptual;
    bool embedC2pa = false; // sign the file with content credentials
    ContentCredentialsSettings contentCredentials;
    QPixmap thumbnail; // shown in the progress row; stays on the GUI thread, the task never receives it
    // The catalogue's cached thumbnail of the source, read for the progress row when the job comes without a pixmap
    // (the strip keeps decoded thumbnails only for the rows on view).
    QString thumbnailFile;
    QSharedPointer<QAtomicInt> cancelFlag; // the run's shared flag (0 running, 1 cancelled); attached by the queue
    // The installation's device identifier for the signing service, copied from the settings here on the GUI thread:
    // the task signs on a pool thread, where the settings must not be read while the GUI thread may write them.
    QString deviceId;
};

Q_DECLARE_METATYPE(ExportJob)
