#pragma once

#include <QRect>
#include <QString>

// One active display as the platform reports it.
struct DisplayInfo {
    // Stable for the output across runs; -1 when the display cannot be identified.
    qint64 id = -1;
    // The monitor's model; empty when the platform does not know it.
    QString name;
    // Position and size in global device-independent pixels.
    QRect geometry;
    // The desktop the display belongs to: on X11 the X screen. Displays of different desktops may share
    // coordinates; a window is on the displays of its own desktop.
    int desktop = 0;

    bool isValid() const { return id >= 0; }
};
