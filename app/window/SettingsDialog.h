#pragma once

#include "KXDialogBaseView.h"

class CacheCleaner;
class KXButton;
class KXColorPickerTrigger;
class KXDropdown;

// The File menu's settings: the working space camera RAW files are developed into, the background behind the
// preview images and the preview image resolution, each explained by its information button; and Clean up, which
// empties the cache folder (on a thread of its own: the dialog goes on answering, and says "Cache Cleared" when it is
// done). Save stores the choices and writes the settings file; Cancel (and closing the window)
// reads the file again, which also undoes a background colour picked meanwhile.
class SettingsDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    SettingsDialog();

    // While an export runs, its working files in the cache are left to it by Clean up.
    void setExportRunning(bool running) { exportRunning = running; }

    bool present(QWidget* parent, const QString& title) override;

    KXDropdown* rawWorkingSpaceDropdown = nullptr;
    KXColorPickerTrigger* backgroundColorTrigger = nullptr;
    KXDropdown* previewResolutionDropdown = nullptr;

public slots:
    void clearAllCache();
    void saveAndClose();
    void cancelAndRestore();

private:
    void showHelp(const QString& body);
    QWidget* dialogWindow() const;
    void onCacheCleaned();

    KXButton* cleanUpButton = nullptr;
    CacheCleaner* cacheCleaner = nullptr;

    bool exportRunning = false;
    // Save or Cancel was pressed: the dialog did not go by its window's close button.
    bool answered = false;
};
