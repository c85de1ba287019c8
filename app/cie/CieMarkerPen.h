#pragma once

#include <QList>
#include <QPen>

// The pen of every gamut outline, sample marker and legend mark of the CIE graph: black, 2 pixels, square caps and
// mitred joins; solid, or dashed with the given pattern (in pen widths).
inline QPen cieMarkerPen(const QList<qreal>& dashes = {}) {
    QPen pen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (!dashes.isEmpty())
        pen.setDashPattern(dashes);
    return pen;
}

// The dash of the preview's sample marker, its read-out and its legend entry.
inline const QList<qreal> cieSampleDashes{1, 2, 1, 2};
