#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One running program per data folder. The first start holds a lock file in the folder for its whole run and
// listens for later starts; a later start finds the lock held, asks the running program to bring its window to
// the front and ends without cleaning, reading or writing anything in the folder: two programs would empty each
// other's export working folder and write over each other's settings and catalogue. A lock whose program is gone
// (killed, crashed, the machine switched off) is taken over.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    explicit InstanceGuard(const QString& dataFolder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Whether this process holds the folder. Also true, with a warning, when no lock can be made there at all
    // (a folder that cannot be written): the program then runs as it would without the guard.
    bool ownsDataFolder() const { return owner; }

    // For a start that does not own the folder: asks the owner to show its window, waiting at most timeoutMs for
    // it to listen (it may be starting itself). False when it could not be reached.
    bool activateRunningInstance(int timeoutMs = 10000);

    // The local socket name of a data folder's owner, the same for every path of that folder and different for
    // different folders.
    static QString serverName(const QString& dataFolder);

signals:
    // A later start asked for the window; emitted on the thread that made the guard.
    void activationRequested();

private:
    void listen();

    QString folder;
    QLockFile lock;
    QLocalServer* server = nullptr;
    bool owner = false;
};
