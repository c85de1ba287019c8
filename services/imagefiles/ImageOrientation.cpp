#include "ImageOrientation.h"

#include <QImageReader>
#include <QTransform>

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
