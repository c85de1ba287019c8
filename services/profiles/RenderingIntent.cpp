#include "RenderingIntent.h"

QString renderingIntentName(RenderingIntent intent) {
    switch (intent) {
    case RenderingIntent::Saturation:
        return QStringLiteral("Saturation");
    case RenderingIntent::AbsoluteColorimetric:
        return QStringLiteral("Absolute Colorimetric");
    case RenderingIntent::RelativeColorimetric:
        return QStringLiteral("Relative Colorimetric");
    case RenderingIntent::Perceptual:
        break;
    }
    return QStringLiteral("Perceptual");
}
