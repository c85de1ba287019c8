#pragma once

#include <QtGlobal>

// The scale at which images are loaded for the preview. Stored in config.json by number.
enum class PreviewResolution : qint32 {
    Full = 0,          // 100 %
    ThreeQuarters = 1, // 75 %
    Half = 2,          // 50 %, the default
    Quarter = 3,       // 25 %
};
