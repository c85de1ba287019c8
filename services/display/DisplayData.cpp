#include "DisplayData.h"

#include <QFileInfo>

QString displayDataToString(const DisplayData& display) {
    if (display.id == -1)
        return QStringLiteral("[DisplayData: Invalid]");
    return QStringLiteral("[DisplayData] ID: %1, Name: '%2', Profile: '%3'")
        .arg(display.id)
        .arg(display.name, QFileInfo(display.profilePath).fileName());
}
