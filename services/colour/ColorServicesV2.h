#pragma once

#include "DisplayData.h"
#include "ProfileData.h"
#include "RenderingIntent.h"
#include "tCM_ColorimetryIF.h"

#include <QImage>

class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// The conversion road of the previews, the colour samples and the export: source profile, optionally a simulated
// output profile, optionally the display. Each function turns the application's records into engine profiles and
// a ColorRoadPlan, which the band runner (ColorRoadBands) or the one-pixel runner (ColorRoadPixel) does. Every
// engine object is made and deleted inside the call, so the road runs on any number of threads at once.
class ColorServicesV2 {
public:
    // Converts image from source (through target, then to the display when toDisplay) into a new RGB32 image
    // assigned to image. Returns false when the conversion asked for could not be done: image is then null,
    // never the unconverted pixels, so no caller can show or save them as converted. A None source is taken as
    // the catalogue's sRGB, on every road that shows it or converts it to a target; source and target both None
    // without the display is nothing to do: true, image and outputs untouched. The colour outputs describe the
    // top-left pixel before and after the target step.
    static bool colorMatch(QImage& image, QImage* simulatedOut, const ProfileData& source, const ProfileData& target,
                           RenderingIntent intent, bool viaAdobeRgb, bool toDisplay, const DisplayData& display,
                           bool gamutWarning, const unsigned int& warningColor, tCM_ColorimetryIF::LabColor* sourceLab,
                           tCM_ColorimetryIF::LabColor* targetLab, tCM_ColorimetryIF::xyYColor* sourceXyY,
                           tCM_ColorimetryIF::xyYColor* targetXyY);

    // src converted from in to out into a new caller-owned image in out's data colour space (16 bits a channel,
    // 8 for n-colour spaces), or null.
    static tCM_ColorImageIF* runSingleTransform(const tCM_ColorImageIF* src, const tCM_ColorProfileIF& in,
                                                const tCM_ColorProfileIF& out, RenderingIntent intent,
                                                bool forceD50White, bool passCameraNeutral, bool applyTemperature,
                                                double temperature);

    // L*a*b* (D50) and xyY (Y on 0..100) of the image's top-left pixel through xyzProfile; (0, 0, 0) for each
    // requested output when that conversion fails.
    static void getLabAndXyyFromImage(const tCM_ColorImageIF* image, const tCM_ColorProfileIF& profile,
                                      tCM_ColorimetryIF::LabColor* lab, tCM_ColorimetryIF::xyYColor* xyY,
                                      const tCM_ColorProfileIF& xyzProfile, bool applyTemperature,
                                      bool passCameraNeutral, RenderingIntent intent, double temperature);

    // The pixels of a 32-bit image as the source profile reads them (ColorRoad::sourceImage), caller-owned.
    static tCM_ColorImageIF* createSourceImage(const QImage& image, const tCM_ColorProfileIF& profile);

    // A new RGB32 image holding image's first three channels (16-bit samples rounded to 8 bits, missing
    // channels filled); null when it cannot be made.
    static QImage rgb32Copy(const tCM_ColorImageIF& image);

    // The engine profile of a record; null for None or a profile that cannot be read.
    static tCM_ColorProfileIF* createEngineProfile(const ProfileData& profile);
};
