#pragma once

#include "AppStrings.h"
#include "ExportJob.h"
#include "ExportResult.h"
#include "ExportSigning.h"

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>

// Exports one job on a thread of the export queue's pool: loads the source at full resolution, converts it to the
// job's target profile and intent (an RGB profile through the colour road, a CMYK profile straight into ink values),
// writes it to a temporary file in the export cache folder, has it signed when the job asks, and moves it into the
// export folder under its time-stamped name without replacing any file there. Reports each step it enters and ends
// every path with exactly one resultReady; the export cache folder keeps nothing of the job afterwards. Never shows
// anything and makes no pixmap: the queue adds the job's thumbnail to the steps on the GUI thread.
class ExportTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    // job is copied (with the queue's slot and cancel flag); its thumbnail is not needed here and should be null.
    explicit ExportTask(const ExportJob& job, ExportSigner signer = &ExportSigning::signWithContentCredentials);

    void run() override;

signals:
    void resultReady(const ExportResult& result);
    // A step begins: the job's slot and source, and the step's translated text.
    void stepChanged(int slotId, const QString& sourcePath, const QString& stepMessage);

private:
    bool cancelled() const;
    // The whole export into result; every temporary file it makes is added to scratch for run() to remove.
    void exportInto(ExportResult& result, QStringList& scratch, const AppStrings::ExportProcess& texts);

    ExportJob job;
    ExportSigner signer;
};
