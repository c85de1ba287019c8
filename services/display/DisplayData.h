#pragma once

#include <QMetaType>
#include <QString>

// The display under the main window, as copied into every processing and sampling request.
struct DisplayData {
    // The display's identifier; -1 when there is no valid display.
    qint64 id = -1;
    // The product name, "Unknown Display", or "Display " followed by the identifier.
    QString name;
    // The file of the display's current profile; empty when none was found.
    QString profilePath;
};

Q_DECLARE_METATYPE(DisplayData)

// The record's text form for logs: "[DisplayData: Invalid]", or its id, name and profile file name.
QString displayDataToString(const DisplayData& display);
