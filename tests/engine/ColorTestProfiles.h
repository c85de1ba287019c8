#pragma once

// Profiles and short names shared by the colour-world and colour-match tests.
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorWorldIF.h"

#include <QString>
#include <memory>

namespace ColorTestProfiles {

inline const QString sRGB = QStringLiteral("/usr/share/color/icc/sRGB.icc");
inline const QString adobeRGB = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
inline const QString gray = QStringLiteral("/usr/share/color/icc/Gray.icc");
// A FOGRA39 printer profile built once by ArgyllCMS from the measurement data it ships:
// `colprof -v -qm -D FOGRA39L -S /usr/share/color/argyll/ref/sRGB.icm -cmt -dpp -O fogra39.icc FOGRA39L`
// (with a source gamut, so that perceptual and relative colorimetric differ).
inline const QString fogra39 = QStringLiteral(VD_TEST_DATA_DIR "/fogra39.icc");
inline const QString proPhoto = QStringLiteral(":/ICC Profiles/ProPhoto RGB.icc");
inline const QString xyz = QStringLiteral(":/ICC Profiles/Generic XYZ Profile.icc");
inline const QString lab = QStringLiteral(":/ICC Profiles/Generic Lab Profile.icc");

using CS = tCM_ColorProfileIF;
using W = tCM_ColorWorldIF;
using Profile = std::unique_ptr<CS>;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using rgbColor = tCM_ColorimetryIF::rgbColor;
using cmykColor = tCM_ColorimetryIF::cmykColor;
using LabColor = tCM_ColorimetryIF::LabColor;
using XYZColor = tCM_ColorimetryIF::XYZColor;

using MatchIF = std::unique_ptr<tCM_ColorMatchIF>;

// A colour match between two profile files with automatic black points, as the application makes them.
inline MatchIF matchOf(const QString& src, const QString& dst, W::eRenderingIntent intent) {
    return MatchIF(tCM_ColorMatchIF::createColorMatch(src, dst, intent, tCM_ColorMatchIF::c_blackPointComp_auto,
                                                      tCM_ColorMatchIF::c_blackPointComp_auto));
}

} // namespace ColorTestProfiles
