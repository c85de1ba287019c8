#pragma once

#include "AppStrings.h"
#include "KXStyle.h"

#include <QIcon>
#include <QSize>
#include <QString>

// The process-wide, read-only configuration record: names and version, the application icon, the signing
// service's address and request paths, the main window's layout metrics, the translated interface texts and a
// copy of the toolkit's default style that carries the translated default texts. Built on the first call of
// shared(), which must come after the translator is installed; never changed afterwards, so any thread may read
// it.
class AppConfig {
public:
    static AppConfig* shared();

    QString companyName;
    QString productName;
    QString version;
    QIcon appIcon;
    // Scheme and host of the signing service, from the installation configuration (empty when none is given).
    QString serviceBaseUrl;
    QString publicCertPath;
    QString signPath;

    QSize defaultWindowSize;
    QSize minimumWindowSize;
    int outerMargin = 0;
    int areaGap = 0;
    int rightColumnWidth = 0;
    int thumbnailStripHeight = 0;
    int scrollButtonWidth = 0;
    int cieGraphHeight = 0;
    int separatorThickness = 0;
    int separatorMargin = 0;
    int panelPadding = 0;
    int panelSpacing = 0;
    int dropdownPopupMaxHeight = 0;
    int dropdownPopupMaxWidth = 0;
    int badgeIconSize = 0;
    int badgeIconMargin = 0;

    AppStrings strings;
    KXStyle style;

    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

private:
    AppConfig();
};
