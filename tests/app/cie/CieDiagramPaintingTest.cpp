// What the diagram paints over its artwork: the gamut outlines through the primaries the colour services give, the
// sample markers and their read-outs, and what it leaves out.
#include "../../services/TestProfileRecords.h"
#include "CieTestSupport.h"
#include "ColorServicesWrapper.h"
#include "ProfileData.h"
#include "svgwidget.h"

#include <QImage>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace CieTestSupport;

QPolygonF outlineOf(BuiltInProfile which) {
    ColorServicesWrapper colors;
    return QPolygonF(
        colors.readGamutExperimental(TestProfileRecords::builtIn(which), RenderingIntent::RelativeColorimetric));
}

// A diagram without artwork (white), overlays on, at the artwork's size.
class CieDiagram : public ::testing::Test {
protected:
    void SetUp() override {
        sizeDiagram(diagram, 675, 721);
        diagram.hideOverlays = false;
    }

    QPoint at(QPointF xy) const { return diagram.convertXY2Point(xy, nullptr); }
    QRect readOut(bool original) const { return QRect(diagram.width() - 171, original ? 9 : 33, 171, 20); }

    svgwidget diagram;
};

TEST_F(CieDiagram, OutlinesRunThroughThePrimariesOfSrgbAndAdobeRgb) {
    for (BuiltInProfile which : {BuiltInProfile::SRgb, BuiltInProfile::AdobeRgb1998}) {
        const QPolygonF outline = outlineOf(which);
        ASSERT_EQ(outline.size(), 3) << int(which);
        diagram.setInputGamut(outline);
        const QImage image = render(diagram);
        for (int i = 0; i < 3; ++i) {
            const QPointF corner = outline[i];
            const QPointF next = outline[(i + 1) % 3];
            EXPECT_LT(darkestAround(image, at(corner)), 90) << int(which) << " primary " << i;
            EXPECT_LT(darkestAround(image, at((corner + next) / 2)), 90) << int(which) << " edge " << i;
        }
        // An outline, not a filled area.
        EXPECT_EQ(image.pixel(at(QPointF(0.3457, 0.3585))), qRgb(255, 255, 255));
    }
}

TEST_F(CieDiagram, OutputOutlineIsDashedAndBothAreDrawnTogether) {
    const QPolygonF srgb = outlineOf(BuiltInProfile::SRgb);
    const QPolygonF adobe = outlineOf(BuiltInProfile::AdobeRgb1998);
    diagram.setInputGamut(srgb);
    diagram.setOutputGamut(adobe);
    const QImage image = render(diagram);
    // Along Adobe RGB's green-to-blue edge, away from sRGB's, the dashes leave gaps.
    int dark = 0, light = 0;
    for (int step = 10; step <= 90; ++step) {
        const QPointF xy = adobe[1] + (adobe[2] - adobe[1]) * (step / 100.0);
        (darkestAround(image, at(xy)) < 90 ? dark : light)++;
    }
    EXPECT_GT(dark, 15);
    EXPECT_GT(light, 15);
    // sRGB's red corner stays solid next to it.
    EXPECT_LT(darkestAround(image, at(srgb[0])), 90);
}

TEST_F(CieDiagram, NothingButTheArtworkUntilOverlaysAreSwitchedOn) {
    diagram.hideOverlays = true;
    diagram.setInputGamut(outlineOf(BuiltInProfile::SRgb));
    diagram.setOriginalSample(QPointF(0.3127, 0.3290), 50);
    diagram.setPreviewSample(QPointF(0.4, 0.4), 50);
    const QImage image = render(diagram);
    EXPECT_EQ(darkPixelsIn(image, image.rect()), 0);
}

TEST_F(CieDiagram, EmptyOutlineDrawsNothing) {
    diagram.setInputGamut({});
    diagram.setOutputGamut({});
    const QImage image = render(diagram);
    EXPECT_EQ(darkPixelsIn(image, image.rect()), 0);
}

TEST_F(CieDiagram, SampleMarkerMovesWhenANewSampleArrives) {
    const QPointF first(0.3127, 0.3290);
    const QPointF second(0.45, 0.40);
    diagram.setOriginalSample(first, 40);
    QImage image = render(diagram);
    EXPECT_GT(darkPixelsInRing(image, at(first), 6, 8), 30);
    EXPECT_EQ(darkPixelsInRing(image, at(first), 0, 4), 0) << "a ring, not a dot";
    EXPECT_GT(darkPixelsIn(image, readOut(true)), 40) << "with its read-out";

    diagram.setOriginalSample(second, 40);
    image = render(diagram);
    EXPECT_EQ(darkPixelsInRing(image, at(first), 5, 9), 0);
    EXPECT_GT(darkPixelsInRing(image, at(second), 6, 8), 30);

    // The preview's marker is dotted: fewer dark pixels on the same ring.
    diagram.setPreviewSample(first, 40);
    image = render(diagram);
    const int dotted = darkPixelsInRing(image, at(first), 6, 8);
    EXPECT_GT(dotted, 8);
    EXPECT_LT(dotted, darkPixelsInRing(image, at(second), 6, 8));
    EXPECT_GT(darkPixelsIn(image, readOut(false)), 30);
}

TEST_F(CieDiagram, MarkersOfSamplesNeverReceivedOrWithoutChromaticityAreHidden) {
    const QPoint parked(int(675 * 0.4), int(721 * 0.66));
    // Never received: no marker at the parking spot, no read-outs.
    QImage image = render(diagram);
    EXPECT_EQ(darkPixelsInRing(image, parked, 5, 9), 0);
    EXPECT_EQ(darkPixelsIn(image, readOut(true)), 0);
    EXPECT_EQ(darkPixelsIn(image, readOut(false)), 0);
    EXPECT_FALSE(diagram.hasOriginalSample());
    EXPECT_FALSE(diagram.hasPreviewSample());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QPointF xy;
        float Y;
    };
    const Case unplaceable[] = {
        {{0.0, 0.0}, 0.0f},    // what the services report for black and for an unmeasured block
        {{0.3457, 0.3585}, 0}, // a chromaticity with no light
        {{nan, 0.3}, 20},      {{0.3, nan}, 20}, {{0.3, 0.3}, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : unplaceable) {
        diagram.setOriginalSample(QPointF(0.3127, 0.3290), 40);
        diagram.setOriginalSample(c.xy, c.Y);
        diagram.setPreviewSample(c.xy, c.Y);
        image = render(diagram);
        EXPECT_EQ(darkPixelsIn(image, image.rect()), 0) << c.xy.x() << ", " << c.xy.y() << ", " << c.Y;
    }

    // A placeable sample far outside the locus and outside its (empty) gamut is still parked.
    diagram.setPreviewSample(QPointF(0.8, 0.2), 20);
    image = render(diagram);
    EXPECT_GT(darkPixelsInRing(image, parked, 6, 8), 8);
}

TEST_F(CieDiagram, SampleInsideItsOwnGamutIsNeverParked) {
    // (0.72, 0.35) fails the coarse test, but lies inside this wide output gamut.
    const QPointF sample(0.72, 0.35);
    const QPoint parked(int(675 * 0.4), int(721 * 0.66));
    diagram.setOutputGamut(QPolygonF({QPointF(0.8, 0.3), QPointF(0.1, 0.9), QPointF(0.1, 0.0)}));
    diagram.setPreviewSample(sample, 30);
    QImage image = render(diagram);
    EXPECT_GT(darkPixelsInRing(image, at(sample), 6, 8), 8);
    EXPECT_EQ(darkPixelsInRing(image, parked, 5, 9), 0);

    diagram.setOutputGamut({});
    image = render(diagram);
    EXPECT_EQ(darkPixelsInRing(image, at(sample), 5, 9), 0);
    EXPECT_GT(darkPixelsInRing(image, parked, 6, 8), 8);
}

TEST_F(CieDiagram, MarkersFollowZoomAndPanWhileReadOutsStayInTheCorner) {
    const QPointF sample(0.45, 0.40);
    diagram.setOriginalSample(sample, 40);
    diagram.setScaleFactor(2.0f);
    const QImage image = render(diagram);
    // c + scale × (p − c), with c the widget's integer centre.
    const QPoint c((675 - 1) / 2, (721 - 1) / 2);
    const QPoint p = at(sample);
    const QPoint zoomed = c + 2 * (p - c);
    EXPECT_GT(darkPixelsInRing(image, zoomed, 12, 16), 40) << "the ring is magnified with the picture";
    EXPECT_EQ(darkPixelsInRing(image, p, 5, 9), 0);
    EXPECT_GT(darkPixelsIn(image, readOut(true)), 40);
}

} // namespace
