#pragma once

#include "tCM_ColorimetryIF.h"

#include <QMetaType>

// The answer to a SamplingRequest: L*a*b* (D50) and xyY (Y on 0..100) of the mean colour before and after the
// conversion to the target profile; zero what could not be measured.
struct SamplingResult {
    qint64 requestId = 0;
    tCM_ColorimetryIF::LabColor sourceLab{0.0, 0.0, 0.0};
    tCM_ColorimetryIF::LabColor targetLab{0.0, 0.0, 0.0};
    tCM_ColorimetryIF::xyYColor sourceXyY{0.0, 0.0, 0.0};
    tCM_ColorimetryIF::xyYColor targetXyY{0.0, 0.0, 0.0};
};

Q_DECLARE_METATYPE(SamplingResult)

inline const int samplingResultMetaTypeId = qRegisterMetaType<SamplingResult>("SamplingResult");
