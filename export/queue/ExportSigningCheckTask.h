#pragma once

#include "ExportSigning.h"

#include <QAtomicInt>
#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

// Runs the check a signed batch starts with on the export pool, so that the wait for the signing service never
// holds the window; reports once, through a queued signal that reaches no one once the queue is gone.
class ExportSigningCheckTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    ExportSigningCheckTask(ExportSigningCheck check, QSharedPointer<QAtomicInt> cancelFlag);

    void run() override;

signals:
    // problem: empty when signing can start, else the message for the user.
    void checked(const QString& problem);

private:
    ExportSigningCheck check;
    QSharedPointer<QAtomicInt> cancelFlag;
};
