#pragma once

#include <QString>
#include <QtGlobal>

// The program-wide rendering intent. Its numbering is not the ICC numbering of the colour engine
// (relative colorimetric is 3 here and 1 there); the two meet only through the English names.
enum class RenderingIntent : qint32 {
    Perceptual = 0,
    Saturation = 1,
    AbsoluteColorimetric = 2,
    RelativeColorimetric = 3,
};

// The English name, as config.json stores it and the colour conversion reads it. Any value that is not
// one of the four intents gives "Perceptual".
QString renderingIntentName(RenderingIntent intent);
