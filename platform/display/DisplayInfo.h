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

    bool isValid() const { return id >= 0; }
};
