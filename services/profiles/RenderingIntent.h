#pragma once

#include "tCM_ColorWorldIF.h"

#include <QString>
#include <QtGlobal>

// The program-wide rendering intent. Its numbering is not the ICC numbering of the colour engine
// (relative colorimetric is 3 here and 1 there); the two meet only through the table below.
enum class RenderingIntent : qint32 {
    Perceptual = 0,
    Saturation = 1,
    AbsoluteColorimetric = 2,
    RelativeColorimetric = 3,
};

// One intent: its English name (config.json stores it, the processing cache key and the colour conversion read
// it) and the engine's intent its name stands for.
struct RenderingIntentRow {
    RenderingIntent intent;
    const char* name;
    tCM_ColorWorldIF::eRenderingIntent engine;
};

// The four intents in the program's numbering: the one table every conversion between an intent, its name and
// the engine's intent is drawn from.
inline constexpr RenderingIntentRow cRenderingIntents[] = {
    {RenderingIntent::Perceptual, "Perceptual", tCM_ColorWorldIF::ri_Perceptual},
    {RenderingIntent::Saturation, "Saturation", tCM_ColorWorldIF::ri_Saturation},
    {RenderingIntent::AbsoluteColorimetric, "Absolute Colorimetric", tCM_ColorWorldIF::ri_AbsoluteColorimetric},
    {RenderingIntent::RelativeColorimetric, "Relative Colorimetric", tCM_ColorWorldIF::ri_RelativeColorimetric},
};

// The English name. Any value that is not one of the four intents gives "Perceptual".
QString renderingIntentName(RenderingIntent intent);
// The engine's intent for the intent's English name; perceptual for any value that is not one of the four.
tCM_ColorWorldIF::eRenderingIntent engineRenderingIntent(RenderingIntent intent);
// The intent whose English name `text` begins with, compared case-sensitively; relative colorimetric when it
// begins with none of them.
RenderingIntent renderingIntentOfPrefix(const QString& text);
// The intent whose English name is `name` ignoring case; fallback when there is none.
RenderingIntent renderingIntentFromName(const QString& name, RenderingIntent fallback);
