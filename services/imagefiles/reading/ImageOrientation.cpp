#include "ImageOrientation.h"

#include <QImageReader>
#include <QTransform>

#include <algorithm>

QImageIOHandler::Transformations ImageOrientation::of(const QString& path) {
    // Qt reads the header only, to the orientation tag.
    return QImageReader(path).transformation();
}

QImage ImageOrientation::applied(const QImage& image, QImageIOHandler::Transformations transformation) {
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    QImage result = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                                   transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        result = result.transformed(QTransform().rotate(90));
    return result;
}

void ImageOrientation::placeRow(const quint32* line, int width, int height, int y,
                                QImageIOHandler::Transformations transformation, quint32* target, qsizetype stride) {
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const int row = transformation.testFlag(QImageIOHandler::TransformationFlip) ? height - 1 - y : y;
    if (!transformation.testFlag(QImageIOHandler::TransformationRotate90)) {
        quint32* to = target + qsizetype(row) * stride;
        if (mirror)
            std::reverse_copy(line, line + width, to);
        else
            std::copy_n(line, width, to);
        return;
    }
    const int column = height - 1 - row;
    for (int x = 0; x < width; ++x)
        target[qsizetype(mirror ? width - 1 - x : x) * stride + column] = line[x];
}
