#include "RenderingIntent.h"

namespace {

// The row of an intent; perceptual's for a value that is not one of the four.
const RenderingIntentRow& rowOf(RenderingIntent intent) {
    for (const RenderingIntentRow& row : cRenderingIntents)
        if (row.intent == intent)
            return row;
    return cRenderingIntents[0];
}

} // namespace

QString renderingIntentName(RenderingIntent intent) {
    return QLatin1String(rowOf(intent).name);
}

tCM_ColorWorldIF::eRenderingIntent engineRenderingIntent(RenderingIntent intent) {
    return rowOf(intent).engine;
}

RenderingIntent renderingIntentOfPrefix(const QString& text) {
    // No name begins another, so the order of the test does not matter.
    for (const RenderingIntentRow& row : cRenderingIntents)
        if (text.startsWith(QLatin1String(row.name)))
            return row.intent;
    return RenderingIntent::RelativeColorimetric;
}

RenderingIntent renderingIntentFromName(const QString& name, RenderingIntent fallback) {
    for (const RenderingIntentRow& row : cRenderingIntents)
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.intent;
    return fallback;
}
