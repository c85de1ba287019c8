#pragma once

#include "KeptAside.h"

#include <QObject>
#include <QString>

class AppStrings;
class QWidget;

// Tells the user, once, with the general warning dialog, what the start did with a kept file it could not take as it
// was: the list of images (database.json) or the settings (config.json) repaired, started afresh or left in place,
// and where the file as it was is now. The window presents it once it is up, before it starts the catalogue, so that
// the catalogue's own warnings (files missing, files that cannot be opened) follow it instead of opening on top.
class KeptFilesNotice : public QObject {
    Q_OBJECT
public:
    // Reads what the registry's catalogue and settings found at their load; dialogs are presented over window.
    explicit KeptFilesNotice(QWidget* window);

    // Presents the dialog the first time it is called, and returns once it has closed; nothing when both files were
    // taken as they were, and nothing on a later call.
    void presentOnce();

    // The dialog's text for what the two loads found; empty when both took their files as they were.
    static QString message(const KeptAside::Notice& catalogue, const KeptAside::Notice& settings,
                           const AppStrings& texts);

private:
    QWidget* window = nullptr;
    bool told = false;
};
