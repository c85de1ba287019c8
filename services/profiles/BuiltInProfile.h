#pragma once

#include <QtGlobal>

// Which built-in colour space a ProfileData names. The numbers are stored in config.json: never renumber.
enum class BuiltInProfile : qint32 {
    File = 0, // no colour space of its own: the record's path names an ICC file
    None = 1, // no profile at all
    SRgb = 2,
    AdobeRgb1998 = 3,
    DisplayP3 = 4,
    P3D65 = 5,
    Rec2020 = 6,
    Rec709 = 7,
    ProPhotoRgb = 8,
    WideGamutRgb = 9,
    Lab = 10,
    Xyz = 11,
    System = 12,
};
