// The CIE graph panel: its layout, zoom, legend, and the outlines and samples it hands to the diagram.
#include "CIEGraphWidget.h"
#include "CieTestSupport.h"
#include "CircleTooltip.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "KXStackLayoutView.h"
#include "KXWidgetView.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace CieTestSupport;

ProfileData profileNamed(const char* name) {
    return Global::shared()->profileService->getProfileByName(QString::fromLatin1(name));
}

QPolygonF outlineOf(const ProfileData& profile, RenderingIntent intent) {
    return QPolygonF(Global::shared()->colorServicesWrapper->readGamutExperimental(profile, intent));
}

void expectFrame(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3);
}

class CIEGraphPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool initialized = [] {
            Global::shared()->initialize();
            return true;
        }();
        (void)initialized;
    }

    QToolButton* infoButton() const { return panel.diagram->findChild<QToolButton*>(); }

    CIEGraphWidget panel;
};

TEST_F(CIEGraphPanel, DiagramKeepsTheArtworksProportionsAboveTheZoomRow) {
    struct Case {
        QSizeF panel;
        QRectF diagram;
        QRectF zoomRow;
    };
    const Case cases[] = {
        // The main window's CIE area: the height limits the diagram.
        {{350, 380}, {27.1723, 0, 295.6554, 327}, {27.1723, 336, 295.6554, 44}},
        // The panel's optimal size: the width does.
        {{350, 455}, {0, 0, 350, 387.106}, {0, 396.106, 350, 44}},
        // Too low for both parts; one pixel more leaves a diagram of no height.
        {{350, 52}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{350, 53}, {175, 0, 0, 0}, {175, 9, 0, 44}},
    };
    for (const Case& c : cases) {
        panel.setFrame(QRectF(QPointF(0, 0), c.panel));
        panel.layoutSubviews();
        SCOPED_TRACE(testing::Message() << c.panel.width() << " x " << c.panel.height());
        expectFrame(panel.diagramHost->frame, c.diagram);
        expectFrame(panel.zoomRow->frame, c.zoomRow);
    }
    EXPECT_EQ(panel.calculateOptimalSize(), QSizeF(350, 455));
}

TEST_F(CIEGraphPanel, InformationButtonStaysInTheDiagramsTopRightCorner) {
    panel.setFrame(QRectF(0, 0, 350, 455));
    panel.layoutSubviews();
    ASSERT_NE(infoButton(), nullptr);
    EXPECT_EQ(infoButton()->geometry(), QRect(350 - 21, 6, 17, 17));
    // On the main window's narrower diagram it moves with the right edge instead of falling off it.
    panel.setFrame(QRectF(0, 0, 350, 380));
    panel.layoutSubviews();
    EXPECT_EQ(panel.diagram->width(), 296);
    EXPECT_EQ(infoButton()->geometry(), QRect(296 - 21, 6, 17, 17));
}

// The sample read-outs and the information button never meet: on the main window's diagram and the panel's widest,
// with the diagram's font at its own 13 points and as the font resolutions of 96 and 120 dots per inch make it, the
// read-outs are drawn whole, inside the diagram, and nothing of them falls within a few pixels of the button.
TEST_F(CIEGraphPanel, SampleReadoutsKeepClearOfTheInformationButton) {
    const QSizeF panels[] = {{350, 380}, {350, 455}, {250, 380}};
    const double points[] = {13, 13 * 96 / 72.0, 13 * 120 / 72.0};
    for (const QSizeF& size : panels) {
        for (const double pt : points) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", " << pt << " pt");
            QFont font(QStringLiteral("Roboto"));
            font.setPointSizeF(pt);
            font.setWeight(QFont::Bold);
            panel.diagram->setFont(font);
            panel.setFrame(QRectF(QPointF(0, 0), size));
            panel.layoutSubviews();
            panel.diagram->resize(panel.diagramHost->frame.size().toSize());
            panel.diagram->hideOverlays = false;
            panel.originalPixelRead(0.348f, 0.358f, 40);
            panel.previewPixelRead(0.640f, 0.330f, 20);

            const QRect button = infoButton()->geometry();
            infoButton()->hide();
            const QImage image = render(*panel.diagram);
            infoButton()->show();
            EXPECT_EQ(darkPixelsIn(image, button.adjusted(-2, -2, 2, 2)), 0) << "the read-outs reach the button";
            const QRect readouts = panel.diagram->readoutArea();
            EXPECT_TRUE(QRect(QPoint(0, 0), panel.diagram->size()).contains(readouts));
            EXPECT_FALSE(readouts.intersects(button));
            for (const bool original : {true, false}) {
                const QPoint line = panel.diagram->readoutPosition(original);
                EXPECT_GT(darkPixelsIn(image, QRect(line, QSize(readouts.width(), QFontMetrics(font).height()))), 60)
                    << "the read-out is drawn";
            }
        }
    }
}

TEST_F(CIEGraphPanel, ZoomSliderMagnifiesTheDiagram) {
    panel.setFrame(QRectF(0, 0, 350, 455));
    panel.backingWidget->show();
    QApplication::processEvents();
    EXPECT_EQ(panel.diagram->currentScaleFactor(), 1.0);
    panel.zoomSlider->setValue(250);
    EXPECT_DOUBLE_EQ(panel.diagram->currentScaleFactor(), 2.5);
    panel.zoomSlider->setValue(1000);
    EXPECT_DOUBLE_EQ(panel.diagram->currentScaleFactor(), 6.0);
    panel.zoomSlider->setValue(0);
    EXPECT_DOUBLE_EQ(panel.diagram->currentScaleFactor(), 1.0);
}

TEST_F(CIEGraphPanel, StartsWithThePreviewColourSpacesOutlineOnly) {
    const SettingsService& settings = *Global::shared()->settingsService;
    const QPolygonF expected = outlineOf(settings.previewColorSpace, settings.previewIntent);
    ASSERT_EQ(expected.size(), 3) << "the default preview colour space is Adobe RGB (1998)";
    EXPECT_EQ(panel.diagram->currentOutputGamut(), expected);
    EXPECT_TRUE(panel.diagram->currentInputGamut().isEmpty());
    EXPECT_TRUE(panel.diagram->hideOverlays);
}

TEST_F(CIEGraphPanel, ProfilesAndIntentAskForNewOutlinesOnlyWhenTheyChange) {
    const ProfileData srgb = profileNamed("sRGB");
    const ProfileData adobe = profileNamed("Adobe RGB (1998)");
    ASSERT_EQ(srgb.builtInProfile, BuiltInProfile::SRgb);

    panel.setInputProfile(srgb);
    EXPECT_EQ(panel.diagram->currentInputGamut(), outlineOf(srgb, RenderingIntent::RelativeColorimetric));

    // A marker outline that only a refresh would replace.
    const QPolygonF marker({QPointF(0.1, 0.1), QPointF(0.2, 0.1), QPointF(0.2, 0.2)});
    panel.diagram->setInputGamut(marker);
    panel.setInputProfile(srgb);
    panel.setOutputProfile(adobe);
    panel.setRenderingIntent(Global::shared()->settingsService->previewIntent);
    EXPECT_EQ(panel.diagram->currentInputGamut(), marker);

    // A new intent refreshes both; the source outline is still taken relative colorimetric.
    panel.setRenderingIntent(RenderingIntent::Saturation);
    EXPECT_EQ(panel.diagram->currentInputGamut(), outlineOf(srgb, RenderingIntent::RelativeColorimetric));
    EXPECT_EQ(panel.diagram->currentOutputGamut(), outlineOf(adobe, RenderingIntent::Saturation));

    // Swapping the roles swaps the outlines; "none" has none.
    panel.setInputProfile(adobe);
    panel.setOutputProfile(srgb);
    EXPECT_EQ(panel.diagram->currentInputGamut(), outlineOf(adobe, RenderingIntent::RelativeColorimetric));
    EXPECT_EQ(panel.diagram->currentOutputGamut(), outlineOf(srgb, RenderingIntent::Saturation));
    panel.setOutputProfile(ProfileData());
    EXPECT_TRUE(panel.diagram->currentOutputGamut().isEmpty());
}

TEST_F(CIEGraphPanel, SamplesReachTheDiagramAndMoveItsMarkers) {
    panel.setFrame(QRectF(0, 0, 350, 455));
    panel.backingWidget->show();
    QApplication::processEvents();
    panel.diagram->hideOverlays = false;
    EXPECT_FALSE(panel.diagram->hasOriginalSample());

    panel.originalPixelRead(0.40f, 0.45f, 30.0f);
    panel.previewPixelRead(0.30f, 0.50f, 28.0f);
    EXPECT_TRUE(panel.diagram->hasOriginalSample());
    EXPECT_TRUE(panel.diagram->hasPreviewSample());
    const QPoint before = panel.diagram->convertXY2Point(QPointF(0.40f, 0.45f), nullptr);
    EXPECT_GT(darkPixelsInRing(render(*panel.diagram), before, 6, 8), 20);

    panel.originalPixelRead(0.25f, 0.30f, 30.0f);
    const QImage image = render(*panel.diagram);
    EXPECT_GT(darkPixelsInRing(image, panel.diagram->convertXY2Point(QPointF(0.25f, 0.30f), nullptr), 6, 8), 20);
    EXPECT_EQ(darkPixelsInRing(image, before, 6, 8), 0);

    // A black sample takes its marker away.
    panel.previewPixelRead(0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(panel.diagram->hasPreviewSample());
}

TEST_F(CIEGraphPanel, LegendShowsWhileThePointerIsOnTheInformationButton) {
    panel.setFrame(QRectF(0, 0, 350, 455));
    panel.backingWidget->show();
    QApplication::processEvents();
    QToolButton* button = infoButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(panel.legendTooltip->isVisible());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(panel.legendTooltip->isVisible());
    EXPECT_TRUE(panel.legendTooltip->isWindow());
    EXPECT_EQ(panel.legendTooltip->pos(), button->mapToGlobal(QPoint(-135, button->height())));
    EXPECT_EQ(panel.legendTooltip->size(), panel.legendTooltip->sizeHint());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(panel.legendTooltip->isVisible());
}

TEST_F(CIEGraphPanel, LegendDrawsASolidAndADottedEntry) {
    CircleTooltip& legend = *panel.legendTooltip;
    legend.resize(legend.sizeHint());
    const QImage image = legend.grab().toImage();
    // The two lines start at x 5, 22 rows apart: the upper one solid, the lower one dotted. Columns 6 to 14 hold
    // nothing else.
    auto darkestRow = [&](int from, int to) {
        int most = 0;
        for (int y = from; y < to && y < image.height(); ++y) {
            int dark = 0;
            for (int x = 6; x <= 14; ++x)
                dark += qGray(image.pixel(x, y)) < 90;
            most = std::max(most, dark);
        }
        return most;
    };
    EXPECT_EQ(darkestRow(0, 22), 9);
    const int dotted = darkestRow(22, image.height());
    EXPECT_GE(dotted, 2);
    EXPECT_LE(dotted, 6);
}

} // namespace
