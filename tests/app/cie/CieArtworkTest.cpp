// The compiled-in chromaticity-diagram artwork: drawn for the diagram's mapping, so the locus, its colours, the grid
// and the axis values lie where the mapping puts their chromaticities.
#include "CieTestSupport.h"
#include "svgwidget.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace CieTestSupport;

class CieArtwork : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(artwork.isNull()) << "the artwork is not compiled in";
        diagram.resize(artwork.size());
    }

    QRgb at(double x, double y) const { return artwork.pixel(diagram.convertXY2Point(QPointF(x, y), nullptr)); }

    const QImage artwork = QImage(artworkPath).convertToFormat(QImage::Format_ARGB32);
    svgwidget diagram;
};

TEST_F(CieArtwork, HasTheSizeTheMappingAssumesOnATransparentGround) {
    EXPECT_EQ(artwork.size(), QSize(675, 721));
    EXPECT_TRUE(QImage(artworkPath).hasAlphaChannel());
    EXPECT_EQ(qAlpha(artwork.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(artwork.pixel(674, 720)), 0);
}

TEST_F(CieArtwork, SpectralLocusLiesOnItsOutlineWhereTheMappingPutsIt) {
    for (const SpectralPoint& p : {k450nm, k520nm, k600nm}) {
        const QRgb pixel = at(p.x, p.y);
        EXPECT_TRUE(isDark(pixel)) << p.nanometres << " nm: " << std::hex << pixel;
    }
    // The red end of the locus and the violet end of the purple line.
    EXPECT_TRUE(isDark(at(0.7347, 0.2653)));
    EXPECT_TRUE(isDark(at(0.1741, 0.0050)));
}

TEST_F(CieArtwork, InsideTheLocusColoursOutsideItNothing) {
    // Outside, off every grid line: nothing drawn.
    for (const QPointF xy : {QPointF(0.62, 0.57), QPointF(0.06, 0.12), QPointF(0.42, 0.07), QPointF(0.6, 0.9)})
        EXPECT_EQ(qAlpha(at(xy.x(), xy.y())), 0) << xy.x() << ", " << xy.y();

    // Inside: opaque, and roughly the colour of the chromaticity.
    const QRgb white = at(0.3127, 0.3290);
    EXPECT_EQ(qAlpha(white), 255);
    EXPECT_GT(qRed(white), 200);
    EXPECT_GT(qGreen(white), 200);
    EXPECT_GT(qBlue(white), 200);
    const QRgb red = at(0.66, 0.32);
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qGreen(red), 120);
    const QRgb green = at(0.21, 0.71);
    EXPECT_GT(qGreen(green), 200);
    EXPECT_LT(qRed(green), 120);
    const QRgb blue = at(0.16, 0.04);
    EXPECT_GT(qBlue(blue), 200);
    EXPECT_LT(qGreen(blue), 120);
}

TEST_F(CieArtwork, GridLinesSitOnTheirChromaticitiesAndLeaveTheTopRightCornerFree) {
    // Grid crossings outside the locus: light grey and opaque.
    for (const QPointF xy : {QPointF(0.45, 0.05), QPointF(0.8, 0.5), QPointF(0.0, 0.9), QPointF(0.85, -0.1),
                             QPointF(0.35, 1.0), QPointF(0.6, 0.8)}) {
        const QRgb pixel = at(xy.x(), xy.y());
        EXPECT_EQ(qAlpha(pixel), 255) << xy.x() << ", " << xy.y();
        EXPECT_GT(qGray(pixel), 150) << xy.x() << ", " << xy.y();
        EXPECT_LT(qGray(pixel), 240) << xy.x() << ", " << xy.y();
    }
    // Above y 0.8 right of x 0.35 there is no grid.
    for (const QPointF xy : {QPointF(0.5, 0.9), QPointF(0.4, 0.85), QPointF(0.8, 1.0)})
        EXPECT_EQ(qAlpha(at(xy.x(), xy.y())), 0) << xy.x() << ", " << xy.y();
}

TEST_F(CieArtwork, AxisValuesStandUnderThePlotAndAtItsLeft) {
    // Under each x value from 0.0 to 0.8, between y 0 and y -0.1, there is dark text.
    for (int tenths = 0; tenths <= 8; ++tenths) {
        const QPoint anchor = diagram.convertXY2Point(QPointF(tenths / 10.0, -0.04), nullptr);
        EXPECT_GT(darkPixelsIn(artwork, QRect(anchor.x() - 20, anchor.y() - 20, 40, 36)), 15) << tenths;
    }
    // Left of x 0, level with each y value from -0.1 to 1.0.
    for (int tenths = -1; tenths <= 10; ++tenths) {
        const QPoint anchor = diagram.convertXY2Point(QPointF(0.0, tenths / 10.0), nullptr);
        EXPECT_GT(darkPixelsIn(artwork, QRect(0, anchor.y() - 12, anchor.x() - 2, 24)), 15) << tenths;
    }
}

TEST_F(CieArtwork, DiagramShowsItUnmagnifiedAtItsOwnSize) {
    svgwidget shown;
    shown.loadImage(artworkPath);
    sizeDiagram(shown, 675, 721);
    const QImage image = render(shown);
    for (const SpectralPoint& p : {k450nm, k520nm, k600nm})
        EXPECT_TRUE(isDark(image.pixel(shown.convertXY2Point(QPointF(p.x, p.y), nullptr)))) << p.nanometres;
    // Transparent parts show the diagram's white ground.
    EXPECT_EQ(image.pixel(shown.convertXY2Point(QPointF(0.62, 0.57), nullptr)), qRgb(255, 255, 255));
}

} // namespace
