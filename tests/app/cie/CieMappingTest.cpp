// The diagram's mapping from chromaticity to pixels, its coarse outside test, and the pan and zoom rules.
#include "CieTestSupport.h"
#include "svgwidget.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace CieTestSupport;

struct MappingCase {
    int width, height;
    double x, y;
    bool withTest;
    QPoint expected;
};

TEST(CieMapping, PlacesChromaticitiesWhereTheArtworkHasThem) {
    const MappingCase cases[] = {
        // On the artwork's own size.
        {675, 721, 0.3127, 0.3290, true, {280, 441}}, // D65
        {675, 721, 0.64, 0.33, true, {492, 440}},
        {675, 721, 0.30, 0.60, true, {272, 265}},
        {675, 721, 0.15, 0.06, true, {174, 616}},
        {675, 721, 0.0, 0.0, false, {77, 655}},        // the origin of the axes
        {675, 721, 0.8, 1.0, false, {597, 6}},         // the far ends of the axis values
        {675, 721, 0.7347, 0.2653, false, {554, 482}}, // the red end of the locus
        // On the main window's diagram.
        {296, 327, 0.3127, 0.3290, true, {122, 200}},
        {296, 327, 0.0, 0.0, true, {118, 215}}, // parked: far outside the locus
        {296, 327, 0.8, 0.2, true, {118, 215}},
        {296, 327, 0.0, 0.0, false, {33, 297}},
        {296, 327, 1.0, 1.0, false, {295, 2}}, // beyond the width: the last column
        {296, 327, -2.0, -2.0, false, {0, 326}},
    };
    for (const MappingCase& c : cases) {
        svgwidget diagram;
        diagram.resize(c.width, c.height);
        bool outside = false;
        EXPECT_EQ(diagram.convertXY2Point(QPointF(c.x, c.y), c.withTest ? &outside : nullptr), c.expected)
            << c.width << "x" << c.height << " (" << c.x << ", " << c.y << ")";
    }
}

TEST(CieMapping, ValuesThatAreNotNumbersStayInsideTheWidget) {
    svgwidget diagram;
    diagram.resize(296, 327);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(diagram.convertXY2Point(QPointF(nan, nan), nullptr), QPoint(0, 0));
    EXPECT_EQ(diagram.convertXY2Point(QPointF(inf, -inf), nullptr), QPoint(295, 326));
}

TEST(CieMapping, OutsideTestFollowsTheLocusCoarsely) {
    struct Case {
        double x, y;
        bool outside;
    };
    const Case cases[] = {
        // One point for each rule.
        {-0.01, 0.4, true},
        {0.09, 0.04, true},
        {0.04, 0.14, true},
        {0.02, 0.29, true},
        {0.36, 0.04, true},
        {0.46, 0.09, true},
        {0.56, 0.14, true},
        {0.71, 0.19, true},
        {0.71, 0.33, true},
        {0.66, 0.41, true},
        {0.61, 0.46, true},
        {0.56, 0.51, true},
        {0.51, 0.61, true},
        {0.36, 0.71, true},
        {0.31, 0.81, true},
        {0.16, 0.86, true},
        {0.76, 0.25, true},
        // Inside, and on the rules' edges (every comparison is strict).
        {0.3127, 0.3290, false},
        {0.64, 0.33, false},
        {0.30, 0.60, false},
        {0.15, 0.06, false},
        {0.1, 0.04, false},
        {0.7, 0.32, false},
        {0.75, 0.25, false},
        {0.0, 0.5, false},
    };
    svgwidget diagram;
    diagram.resize(675, 721);
    for (const Case& c : cases) {
        bool outside = !c.outside;
        const QPoint p = diagram.convertXY2Point(QPointF(c.x, c.y), &outside);
        EXPECT_EQ(outside, c.outside) << c.x << ", " << c.y;
        if (c.outside)
            EXPECT_EQ(p, QPoint(270, 475)) << c.x << ", " << c.y;
        else
            EXPECT_EQ(p, diagram.convertXY2Point(QPointF(c.x, c.y), nullptr));
    }
}

TEST(CieMapping, PanRuleKeepsTheMagnifiedPictureOverTheWidget) {
    QPointF offset(500, -500);
    clampPanOffset(offset, 2.0, 300, 300);
    EXPECT_EQ(offset, QPointF(150, -150));
    offset = QPointF(-40, 20);
    clampPanOffset(offset, 2.0, 300, 300);
    EXPECT_EQ(offset, QPointF(-40, 20));
    offset = QPointF(10, 10);
    clampPanOffset(offset, 1.0, 300, 300);
    EXPECT_EQ(offset, QPointF(0, 0));
    offset = QPointF(100, 100);
    clampPanOffset(offset, 1.5, 200, 100);
    EXPECT_EQ(offset, QPointF(50, 25));
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint position, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(position), widget.mapToGlobal(QPointF(position)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPoint from, QPoint to) {
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST(CiePanAndZoom, DraggingPansOnlyAMagnifiedPictureAndWithinTheRule) {
    svgwidget diagram;
    sizeDiagram(diagram, 300, 300);

    drag(diagram, {100, 100}, {160, 130});
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(0, 0)) << "at scale 1 the picture stays put";

    diagram.setScaleFactor(2.0f);
    drag(diagram, {100, 100}, {160, 130});
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(60, 30));
    drag(diagram, {0, 0}, {299, 299});
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(150, 150));

    // A move without the left button down pans nothing; a right-button drag neither.
    sendMouse(diagram, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::NoButton);
    sendMouse(diagram, QEvent::MouseButtonPress, {200, 200}, Qt::RightButton, Qt::RightButton);
    sendMouse(diagram, QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(150, 150));

    // Zooming out to a smaller scale re-clamps; back to 1 recentres.
    diagram.setScaleFactor(1.5f);
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(75, 75));
    diagram.setScaleFactor(1.0f);
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(0, 0));
}

TEST(CiePanAndZoom, ResizingResetsZoomAndPan) {
    svgwidget diagram;
    diagram.resize(300, 300);
    diagram.show();
    QApplication::processEvents();
    diagram.setScaleFactor(3.0f);
    drag(diagram, {100, 100}, {150, 150});
    ASSERT_EQ(diagram.currentPanOffset(), QPointF(50, 50));
    diagram.resize(320, 300);
    EXPECT_EQ(diagram.currentScaleFactor(), 1.0);
    EXPECT_EQ(diagram.currentPanOffset(), QPointF(0, 0));
}

} // namespace
