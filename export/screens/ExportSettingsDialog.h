#pragma once

#include "KXDialogBaseView.h"
#include "RenderingIntent.h"

#include <QString>

class KXDropdown;

// Chooses what exported files are converted to: the colour space and the rendering intent, each either "Same as
// preview" or a fixed value. Reads the settings when built; only Save writes them, Cancel changes nothing.
class ExportSettingsDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    ExportSettingsDialog();

    // The suffix of an intent item's text: " (Default)" for the settings' default intent, else nothing.
    static QString checkAddDefault(RenderingIntent intent, RenderingIntent defaultIntent);

    KXDropdown* colorSpaceDropdown = nullptr;
    KXDropdown* intentDropdown = nullptr;

public slots:
    void saveAndClose();

private:
    void showHelp(const QString& text);
};
