#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class tCM_ColorProfileIF;

// The embedded profiles the profile cache could not take (a read-only or full disk), kept in memory under the path
// their cache file would have, so that an image is still converted through its own profile: the cache is a speed-up,
// never a condition for right colours. Any thread may hold and look up; the first failure of the process is
// announced once, on the GUI thread, for the user to be told.
class HeldProfiles : public QObject {
    Q_OBJECT
public:
    // At most this many bytes are held; the profiles held longest go first.
    static constexpr qsizetype kMaxBytes = qsizetype(64) << 20;

    static HeldProfiles* instance();

    // Keeps the bytes under path; the first call of the process announces cacheUnwritable(reason).
    void hold(const QString& path, const QByteArray& icc, const QString& reason);
    // The bytes held under path; empty when none are.
    QByteArray bytesFor(const QString& path) const;
    // The colour engine's profile of what path names: the bytes held under it, else the file there; null when
    // neither makes a profile. Owned by the caller.
    tCM_ColorProfileIF* createProfile(const QString& path) const;

signals:
    // The profile cache could not be written: why, with the folder; emitted once a process.
    void cacheUnwritable(const QString& reason);

private:
    HeldProfiles() = default;

    mutable QMutex mutex;
    QHash<QString, QByteArray> held;
    QList<QString> order;
    qsizetype bytes = 0;
    bool announced = false;
};
