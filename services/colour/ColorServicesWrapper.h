#pragma once

#include "DisplayData.h"
#include "ProfileData.h"
#include "RenderingIntent.h"
#include "tCM_ColorimetryIF.h"

#include <QImage>
#include <QList>
#include <QPointF>

// The colour conversion service of the registry: the one entry point screens, queues and the export use. Holds
// nothing; callable from any thread.
class ColorServicesWrapper {
public:
    // The conversion road; see ColorServicesV2::colorMatch. False, and a null image, when it failed.
    bool colorMatch(QImage& image, QImage* simulatedOut, const ProfileData& source, const ProfileData& target,
                    RenderingIntent intent, bool viaAdobeRgb, bool toDisplay, const DisplayData& display,
                    bool gamutWarning, const unsigned int& warningColor, tCM_ColorimetryIF::LabColor* sourceLab,
                    tCM_ColorimetryIF::LabColor* targetLab, tCM_ColorimetryIF::xyYColor* sourceXyY,
                    tCM_ColorimetryIF::xyYColor* targetXyY);

    // The xy chromaticities of the profile's primaries, or (0, 0) each.
    void readGamut(const ProfileData& profile, RenderingIntent intent, QPointF& red, QPointF& green, QPointF& blue);
    // The outline of what the profile reproduces in the CIE xy plane: its three primaries for a display or device
    // profile that has them, else 120 points along the edges of its device colour cube; empty when the profile
    // cannot be made.
    QList<QPointF> readGamutExperimental(const ProfileData& profile, RenderingIntent intent);
};
