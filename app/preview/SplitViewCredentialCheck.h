#pragma once

#include <QObject>
#include <QRunnable>
#include <QString>

// Tells, on a pool thread, whether an opened file carries content credentials, so that reading a large or
// hostile file never holds up the window. The answer carries the check's number: only the newest check counts.
class SplitViewCredentialCheck : public QObject, public QRunnable {
    Q_OBJECT

public:
    SplitViewCredentialCheck(const QString& path, qint64 checkNumber);
    void run() override;

signals:
    void finished(QString path, qint64 checkNumber, bool hasManifest);

private:
    QString path;
    qint64 checkNumber;
};
