#pragma once

#include <QList>
#include <QObject>

class QWidget;

// Tells the user, with the general warning dialog, that what the program keeps for them could not be saved: the
// list of images (database.json) or the settings (config.json). The first failure of each in a session is shown,
// once; later ones are only logged by the service, which keeps the values in memory and saves them all again on
// the next change. The dialog opens after the failing call has returned to the event loop, never inside it, and a
// second warning waits until the first one is closed.
class SaveFailureWarning : public QObject {
    Q_OBJECT
public:
    // The profile cache: embedded profiles it cannot take are kept in memory, and the colours stay right; the user
    // is told once that the cache cannot be written, and why.
    enum class Kept { Catalogue, Settings, ProfileCache };

    // Listens to the registry's catalogue and settings; dialogs are presented over window.
    explicit SaveFailureWarning(QWidget* window);

    // The failure of a save of what; shown when it is the first of its kind.
    void onSaveFailed(Kept what);

private:
    void presentPending();

    QWidget* window = nullptr;
    QList<Kept> warned;
    QList<Kept> pending;
    QString profileCacheReason;
    bool presenting = false;
};
