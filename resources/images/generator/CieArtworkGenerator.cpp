// Draws the CIE 1931 xy chromaticity diagram the CIE graph panel shows, from the published colour-matching
// functions of the 2° standard observer.
//
// Usage: vd_cie_artwork <colour-matching table .csv> <output .png>
//
// The picture is 675 × 721 pixels on a transparent background. Its geometry is the panel's mapping from
// chromaticity to pixels taken at this size: column = (0.962963 x + 0.114074074) × 675 and
// row = 721 − (0.89998466 y + 0.0915395) × 721, so x 0 lies at column 77, x 0.8 at 597, y 0 at row 655 and
// y 1.0 at row 6. A chromaticity belongs to the pixel whose square contains its (column, row); the painter's
// coordinates are those continuous positions, so a point drawn here lands on the pixel the mapping names.
//
// Contents: a light grey grid every 0.05 (x 0 to 0.85, y −0.1 to 1.0, left out above y 0.8 right of x 0.35,
// where the panel puts its buttons and read-outs), the region inside the spectral locus and the purple line
// filled with approximate colours, a thin black outline along the locus, and the axis values every 0.1.

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 675;
constexpr int kHeight = 721;

// The mapping's constants, rounded to single precision as the panel uses them.
constexpr float kScaleX = 0.962963f;
constexpr float kOffsetX = 0.114074074f;
constexpr float kScaleY = 0.89998466f;
constexpr float kOffsetY = 0.0915395f;

// Continuous positions, for the smooth locus.
double columnOf(double x) {
    return (double(kScaleX) * x + double(kOffsetX)) * kWidth;
}

double rowOf(double y) {
    return kHeight - (double(kScaleY) * y + double(kOffsetY)) * kHeight;
}

double xOfColumn(double column) {
    return (column / kWidth - double(kOffsetX)) / double(kScaleX);
}

double yOfRow(double row) {
    return ((kHeight - row) / kHeight - double(kOffsetY)) / double(kScaleY);
}

// The pixel the panel's mapping names, in its own single-precision arithmetic, and that pixel's centre: a one-pixel
// line there lies exactly on the pixels the mapping gives for its chromaticities.
double columnCentreOf(double x) {
    return std::floor((kScaleX * float(x) + kOffsetX) * float(kWidth)) + 0.5;
}

double rowCentreOf(double y) {
    return std::floor(float(kHeight) - (kScaleY * float(y) + kOffsetY) * float(kHeight)) + 0.5;
}

QPointF pointOf(double x, double y) {
    return QPointF(columnOf(x), rowOf(y));
}

// The chromaticities of the spectrum, in the table's order of wavelength. Empty when the table cannot be read.
QPolygonF readSpectralLocus(const QString& path) {
    QPolygonF locus;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return locus;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || !line.front().isDigit())
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() != 4)
            return {};
        bool ok[3];
        const double X = fields[1].toDouble(&ok[0]);
        const double Y = fields[2].toDouble(&ok[1]);
        const double Z = fields[3].toDouble(&ok[2]);
        const double sum = X + Y + Z;
        if (!ok[0] || !ok[1] || !ok[2] || !(sum > 0))
            return {};
        locus << QPointF(X / sum, Y / sum);
    }
    return locus;
}

double srgbEncode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// An approximate colour of a chromaticity: its XYZ taken to linear sRGB, out-of-gamut values brought in by
// adding white (towards the sRGB white point), the brightest channel scaled to full, then the sRGB curve.
QRgb approximateColour(double x, double y) {
    const double X = x;
    const double Y = y;
    const double Z = 1.0 - x - y;
    double rgb[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z, -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                     0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
    const double lowest = std::min({rgb[0], rgb[1], rgb[2]});
    if (lowest < 0)
        for (double& c : rgb)
            c -= lowest;
    const double highest = std::max({rgb[0], rgb[1], rgb[2]});
    int out[3] = {255, 255, 255};
    if (highest > 0)
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(int(std::lround(255.0 * srgbEncode(rgb[i] / highest))), 0, 255);
    return qRgb(out[0], out[1], out[2]);
}

QImage colourField() {
    QImage field(kWidth, kHeight, QImage::Format_RGB32);
    for (int row = 0; row < kHeight; ++row) {
        auto* line = reinterpret_cast<QRgb*>(field.scanLine(row));
        const double y = yOfRow(row + 0.5);
        for (int column = 0; column < kWidth; ++column)
            line[column] = approximateColour(xOfColumn(column + 0.5), y);
    }
    return field;
}

void drawGrid(QPainter& painter, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    // Counting in twentieths keeps the values exact: k / 20.
    for (int k = 0; k <= 17; ++k) {
        const double x = k / 20.0;
        const double top = k > 7 ? 0.8 : 1.0;
        const double column = columnCentreOf(x);
        painter.drawLine(QPointF(column, rowCentreOf(top)), QPointF(column, rowCentreOf(-0.1)));
    }
    for (int k = -2; k <= 20; ++k) {
        const double y = k / 20.0;
        const double right = k > 16 ? 0.35 : 0.85;
        const double row = rowCentreOf(y);
        painter.drawLine(QPointF(columnCentreOf(0.0), row), QPointF(columnCentreOf(right), row));
    }
    painter.restore();
}

QString axisValue(int tenths) {
    QString text = QString::number(std::abs(tenths) / 10.0, 'f', 1);
    return tenths < 0 ? QChar(0x2212) + text : text;
}

// Keeps a label's box inside the picture; the values at the picture's edges would otherwise be cut.
QRectF insideCanvas(QRectF box) {
    box.moveTop(std::clamp(box.top(), 1.0, kHeight - 1.0 - box.height()));
    box.moveLeft(std::clamp(box.left(), 1.0, kWidth - 1.0 - box.width()));
    return box;
}

void drawAxisValues(QPainter& painter, const QFont& font) {
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Digits carry no descenders: centring them on their cap height sets them level with their grid line.
    const double capHeight = metrics.tightBoundingRect(QStringLiteral("0123456789")).height();
    // Gaps from the axes; they also keep the two 0.0 values at the origin apart.
    const double xGap = 11;
    const double yGap = 12;
    // Under the plot: each x value centred under its grid line, in the band between y 0 and y −0.1; the grid
    // is cleared behind the text so that the vertical line does not cross it.
    for (int tenths = 0; tenths <= 8; ++tenths) {
        const QString text = axisValue(tenths);
        const double width = metrics.horizontalAdvance(text);
        const QRectF box =
            insideCanvas(QRectF(columnCentreOf(tenths / 10.0) - width / 2, rowCentreOf(0.0) + xGap, width, capHeight));
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(box.adjusted(-3, -2, 3, 2), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawText(QPointF(box.left(), box.bottom()), text);
    }
    // At the left: each y value right-aligned before x 0, centred on its grid line.
    for (int tenths = -1; tenths <= 10; ++tenths) {
        const QString text = axisValue(tenths);
        const double width = metrics.horizontalAdvance(text);
        const QRectF box = insideCanvas(
            QRectF(columnCentreOf(0.0) - yGap - width, rowCentreOf(tenths / 10.0) - capHeight / 2, width, capHeight));
        painter.drawText(QPointF(box.left(), box.bottom()), text);
    }
    painter.restore();
}

QImage drawArtwork(const QPolygonF& spectrum, const QFont& font) {
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);

    QPainterPath locus;
    locus.moveTo(pointOf(spectrum.first().x(), spectrum.first().y()));
    for (const QPointF& xy : spectrum)
        locus.lineTo(pointOf(xy.x(), xy.y()));
    locus.closeSubpath(); // the purple line, from the red end back to the violet end

    QPainter painter(&canvas);
    drawGrid(painter, QColor(0xC8, 0xC8, 0xC8));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillPath(locus, QBrush(colourField()));
    // Inside the colours the grid stays readable as a faint veil.
    drawGrid(painter, QColor(255, 255, 255, 90));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(locus);

    painter.setPen(QColor(0x33, 0x33, 0x33));
    drawAxisValues(painter, font);
    painter.end();
    return canvas;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vd_cie_artwork <colour-matching table .csv> <output .png>\n");
        return 2;
    }
    const QPolygonF spectrum = readSpectralLocus(QString::fromLocal8Bit(argv[1]));
    if (spectrum.size() < 3) {
        std::fprintf(stderr, "vd_cie_artwork: cannot read the colour-matching table %s\n", argv[1]);
        return 1;
    }
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Roboto-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        std::fprintf(stderr, "vd_cie_artwork: the compiled-in Roboto face is missing\n");
        return 1;
    }
    QFont font(families.first());
    font.setPixelSize(24);
    font.setHintingPreference(QFont::PreferNoHinting);

    const QImage artwork = drawArtwork(spectrum, font);
    if (!artwork.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "vd_cie_artwork: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
