#pragma once

// The set of ICC profiles compiled into the engine (resource folder ":/ICC Profiles/").
class tCM_ColorResourceIF {
public:
    tCM_ColorResourceIF() = delete;

    enum eICCProfile : int {
        icc_GenericLab = 0,
        icc_GenericXYZ = 1,
        icc_AdobeRGB1998 = 2,
        icc_sRGB = 3,
        icc_TelvaRGB = 4,
        icc_P3DCI = 5,
        icc_WideGamutRGB = 6
    };
};
