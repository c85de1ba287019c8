#pragma once

#include <QFontDatabase>
#include <QImage>
#include <QString>

// Whether a colour (alpha ignored) appears anywhere on a screenshot.
inline bool screenHas(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

// The compiled-in Roboto faces the style's fonts name.
inline void loadRoboto() {
    for (const char* face : {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf", ":/Fonts/Roboto-Light.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(face));
}
