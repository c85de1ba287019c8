#pragma once

#include <QRect>

class QPainter;
class KXStyle;

// The toolkit's built-in vector icons: chevrons drawn as two strokes in the style's text colour.
class KXIconPainter {
public:
    enum IconType { ChevronRight = 0, ChevronDown = 1, ChevronLeft = 2, ChevronUp = 3 };

    static void paintIcon(QPainter* painter, const KXStyle* style, IconType type, const QRect& r);
};
