// Pan, zoom and the sampling position on the shared state of both halves, and the samples passed to the CIE graph.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "KXSlider.h"
#include "MouseEvents.h"
#include "PointSampler.h"
#include "PreviewPipeline.h"
#include "SamplingManager.h"
#include "SamplingResult.h"
#include "Sanitizer.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

namespace {

using namespace SplitViewTestSupport;
using KXPanZoomController::RenderState;

QPointF anchorOf(const RenderState& state) {
    return QPointF(state.anchorViewPos.x, state.anchorViewPos.y);
}

QPoint ringCentre(const SplitViewImageView* half) {
    return half->pointSampler->pos() + half->pointSampler->rect().center();
}

SamplingResult sample(qint64 id, double x, double y, double Y) {
    SamplingResult result;
    result.requestId = id;
    result.sourceXyY = {x, y, Y};
    result.targetXyY = {x, y, Y};
    return result;
}

class SplitViewInteraction : public SplitViewTest {
protected:
    // Halves of 600 x 450, so that an 800 x 600 image fits at 0.75.
    void useHalvesOf600By450() { view.setFrame(QRectF(0, 0, 1208, 572)); }

    const KXPanZoomController::ImageViewState& state() const { return *view.panZoomState(); }
    RenderState render() const { return view.panZoomState()->getRenderState(); }

    // Lets every sample asked for so far arrive.
    // Until no sample runs: a finished one's result, handled on this thread, may start the one that waited.
    void drainSamples() {
        QThreadPool* pool = Global::shared()->samplingManager->threadPool();
        do {
            pool->waitForDone();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        } while (pool->activeThreadCount() > 0);
        // One started by the last of them may have ended already, its result still on its way.
        pool->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(SplitViewInteraction, TheSliderZoomsAboutTheSamplingPointFromTheFitScale) {
    useHalvesOf600By450();
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("zoom.png"), 800, 600)));
    EXPECT_FLOAT_EQ(state().scale, 0.75f);
    EXPECT_EQ(view.zoomSlider->slider->minimum(), 75);
    EXPECT_EQ(view.zoomSlider->slider->maximum(), 999);
    EXPECT_EQ(view.zoomSlider->value(), 75);
    const QPointF anchor = anchorOf(render());

    view.zoomSlider->setValue(150);
    EXPECT_FLOAT_EQ(state().scale, 1.5f) << "zoom factor 150 / 100 / 0.75 = 2";
    EXPECT_EQ(anchorOf(render()), anchor) << "the sampled point stays where it is on the screen";
    EXPECT_EQ(ringCentre(view.originalView), anchor.toPoint());
    EXPECT_EQ(ringCentre(view.previewView), anchor.toPoint());
    EXPECT_EQ(view.originalView->textureWidget->renderState().sourceRect.width, 400.0f);
    EXPECT_EQ(view.previewView->textureWidget->renderState().sourceRect.width, 400.0f);

    view.fitToWindow();
    EXPECT_FLOAT_EQ(state().scale, 0.75f);
    EXPECT_EQ(view.zoomSlider->value(), 75);
}

TEST_F(SplitViewInteraction, WheelZoomGoesOnPastTheSlidersTopWhichStaysAt999) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("wheel.png"), 400, 300)));
    for (int i = 0; i < 60; ++i)
        MouseEvents::wheel(view.originalView->textureWidget, QPointF(50, 50), QPoint(0, 120));
    EXPECT_FLOAT_EQ(state().scale, 20.0f);
    EXPECT_EQ(view.zoomSlider->value(), 999);
    MouseEvents::wheel(view.previewView->textureWidget, QPointF(50, 50), QPoint(0, -120));
    EXPECT_FLOAT_EQ(state().scale, 20.0f / SplitViewTextureWidget::wheelStep);
    EXPECT_EQ(view.zoomSlider->value(), 999);
    EXPECT_EQ(view.originalView->textureWidget->renderState().sourceRect.width,
              view.previewView->textureWidget->renderState().sourceRect.width);
}

TEST_F(SplitViewInteraction, ASmallImageNeverTurnsTheSlidersRangeOver) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("tiny.png"), 10, 10)));
    // 10 x 10 in a 442 x 428 half fits at 42.8, far above the slider's 999 %.
    EXPECT_FLOAT_EQ(state().scale, 42.8f);
    EXPECT_LE(view.zoomSlider->slider->minimum(), view.zoomSlider->slider->maximum());
    EXPECT_EQ(view.zoomSlider->slider->minimum(), 999);
    EXPECT_EQ(view.zoomSlider->value(), 999);
    view.onWheelZoom(SplitViewTextureWidget::wheelStep, QPointF(10, 10));
    EXPECT_FLOAT_EQ(state().scale, 42.8f);
    EXPECT_EQ(view.zoomSlider->value(), 999);
}

TEST_F(SplitViewInteraction, DraggingTheImagePansBothHalves) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("pan.png"), 800, 600)));
    view.zoomSlider->setValue(200);
    const float before = state().viewOffset.x;
    SplitViewTextureWidget* texture = view.previewView->textureWidget;
    MouseEvents::press(texture, QPointF(200, 200));
    MouseEvents::move(texture, QPointF(180.4, 190.6));
    MouseEvents::release(texture, QPointF(180.4, 190.6));
    EXPECT_FLOAT_EQ(state().viewOffset.x, before + 20) << "the image follows the mouse";
    EXPECT_EQ(view.originalView->textureWidget->renderState().targetRect.x, texture->renderState().targetRect.x);
    EXPECT_EQ(view.originalView->textureWidget->renderState().sourceRect.x, texture->renderState().sourceRect.x);
    // The release puts both rings back on the sampling point.
    EXPECT_EQ(ringCentre(view.originalView), anchorOf(render()).toPoint());
    EXPECT_EQ(ringCentre(view.previewView), anchorOf(render()).toPoint());
}

TEST_F(SplitViewInteraction, ADragSamplesAtMostEvery50MsAndOnceMoreAtTheRelease) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("drag.png"), 800, 600)));
    PointSampler* ring = view.previewView->pointSampler;
    const qint64 before = view.lastSampleRequestId();
    const QPointF grip(9, 9);
    const QPointF start = MouseEvents::globalOf(grip);
    QMouseEvent press(QEvent::MouseButtonPress, grip, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(ring)->event(&press);
    QElapsedTimer clock;
    clock.start();
    int moves = 0;
    bool followed = true;
    while (clock.elapsed() < 1000) {
        ++moves;
        const QPointF global = start + QPointF((moves % 40) - 20, (moves % 30) - 15);
        QMouseEvent move(QEvent::MouseMove, grip, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(ring)->event(&move);
        // The other half's ring follows every move at once.
        followed = followed && view.originalView->pointSampler->pos() == ring->pos();
        QTest::qWait(5);
    }
    // A last move just before the release, as the hand stops.
    QMouseEvent last(QEvent::MouseMove, grip, start + QPointF(7, 3), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(ring)->event(&last);
    const qint64 duringDrag = view.lastSampleRequestId() - before;
    const QPoint released = ringCentre(view.previewView);
    QMouseEvent release(QEvent::MouseButtonRelease, grip, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    static_cast<QObject*>(ring)->event(&release);
    const qint64 sent = view.lastSampleRequestId() - before;
    const qint64 ticks = clock.elapsed() / SplitView::throttleMilliseconds;

    RecordProperty("samplesDuringDrag", int(duringDrag));
    RecordProperty("ticks", int(ticks));
    RecordProperty("moves", moves);
    EXPECT_TRUE(followed);
    EXPECT_GT(moves, 3 * ticks) << "far more moves than samples";
    EXPECT_LE(duringDrag, ticks);
    EXPECT_GE(duringDrag, ticks / 2) << "about one sample per 50 ms (" << ticks << " ticks)";
    EXPECT_EQ(sent, duringDrag + 1) << "and one more at the release";
    EXPECT_EQ(anchorOf(render()).toPoint(), released) << "the last position is the one applied";
}

// While the ring is dragged through the real widget, the samples of the positions the throttle lets through reach the
// CIE graph, whatever the output profile: a CMYK press, whose samples cost the most, as an RGB working space.
TEST_F(SplitViewInteraction, ADragsSamplesReachTheGraphWhateverTheOutput) {
    const struct {
        const char* name;
        ProfileData output;
        RenderingIntent intent;
    } outputs[] = {
        {"Adobe RGB (1998)", profileNamed("Adobe RGB (1998)"), RenderingIntent::Perceptual},
        {"CMYK press, Perceptual", cmykProfile(), RenderingIntent::Perceptual},
        {"CMYK press, Absolute Colorimetric", cmykProfile(), RenderingIntent::AbsoluteColorimetric},
    };
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("dragged.png"), 800, 600)));
    QList<qint64> reached;
    QObject::connect(view.previewPipeline(), &PreviewPipeline::sampleReady, &view,
                     [&reached](const SamplingResult& result) { reached.append(result.requestId); });
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        pickOutputProfile(o.output);
        if (o.output.type == ProfileType::Printer)
            pickIntent(o.intent);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(waitFor([this] { return isShown(); }));
        drainSamples();
        reached.clear();

        PointSampler* ring = view.previewView->pointSampler;
        const QPointF grip(9, 9);
        const QPointF start = MouseEvents::globalOf(grip);
        const qint64 before = view.lastSampleRequestId();
        MouseEvents::send(ring, QEvent::MouseButtonPress, grip, start, Qt::LeftButton, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        for (int move = 1; clock.elapsed() < 1000; ++move) {
            const QPointF at = start + QPointF((move % 40) - 20, (move % 30) - 15);
            MouseEvents::send(ring, QEvent::MouseMove, grip, at, Qt::NoButton, Qt::LeftButton);
            QTest::qWait(5);
        }
        const qint64 ticks = clock.elapsed() / SplitView::throttleMilliseconds;
        MouseEvents::send(ring, QEvent::MouseButtonRelease, grip, start, Qt::LeftButton, Qt::NoButton);
        drainSamples();
        const qint64 sent = view.lastSampleRequestId() - before;
        RecordProperty(std::string("sent ") + o.name, int(sent));
        RecordProperty(std::string("reached ") + o.name, int(reached.size()));
        EXPECT_GE(sent, ticks / 2) << "about one sample per 50 ms (" << ticks << " ticks)";
        // Each arrives before the next is asked for; none is lost on the way. A sample overtaken by a newer one is
        // rightly left out; under the sanitizer a CMYK sample can take longer than the throttle's 50 ms, so a few are.
        const qint64 overtaken = Sanitizer::kAddress ? sent / 4 : 1;
        EXPECT_GE(reached.size(), sent - overtaken) << sent << " sent";
        EXPECT_TRUE(reached.contains(view.lastSampleRequestId())) << "the position let go at is on the graph";
    }
}

TEST_F(SplitViewInteraction, ARightClickMovesBothRingsThereAndSamplesItClampedToTheImage) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("right.png"), 400, 300)));
    // 400 x 300 in 442 x 428 fits at 1.105: the image spans x 0..442, y 48.25..379.75.
    struct Case {
        QPointF click;
        float imageX, imageY;
    };
    const Case cases[] = {
        {{221, 214}, 200, 150},
        {{10, 100}, 10 / 1.105f, (100 - 48.25f) / 1.105f},
        // Below the image: the nearest point of its bottom edge.
        {{100, 420}, 100 / 1.105f, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click.x() << ", " << c.click.y());
        const qint64 before = view.lastSampleRequestId();
        MouseEvents::press(view.originalView->textureWidget, c.click, Qt::RightButton);
        EXPECT_NEAR(state().anchorImagePos.x, c.imageX, 1e-3);
        EXPECT_NEAR(state().anchorImagePos.y, c.imageY, 1e-3);
        EXPECT_EQ(view.lastSampleRequestId(), before + 1);
        EXPECT_EQ(ringCentre(view.originalView), anchorOf(render()).toPoint());
        EXPECT_EQ(ringCentre(view.previewView), anchorOf(render()).toPoint());
    }
}

TEST_F(SplitViewInteraction, NoSampleIsAskedForWhileThePointIsOutOfView) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("away.png"), 800, 600)));
    view.zoomSlider->setValue(400);
    view.onPanned(QPointF(-100000, 0), QPointF());
    const RenderState away = render();
    ASSERT_FALSE(away.anchorVisible);
    for (const SplitViewImageView* half : {view.originalView, view.previewView})
        EXPECT_TRUE(half->textureWidget->renderState().showEdgeIndicator);
    const qint64 before = view.lastSampleRequestId();
    // A cached proof shown again samples the point, unless it is out of view.
    pickOutputProfile(profileNamed("sRGB"));
    ASSERT_TRUE(settle());
    pickOutputProfile(profileNamed("Adobe RGB (1998)"));
    EXPECT_EQ(view.lastSampleRequestId(), before);
}

TEST_F(SplitViewInteraction, PassesOnlyTheNewestSamplesOfTheImageShownToTheGraph) {
    const QString first = writeFixture(QStringLiteral("samples.png"));
    ASSERT_TRUE(showImage(first));
    ASSERT_TRUE(waitFor([this] { return graph.diagram->hasOriginalSample(); }));
    EXPECT_TRUE(graph.diagram->hasPreviewSample());

    // A sample of zeros (black has no chromaticity) hides the markers: it shows whether a result was passed on.
    view.onRightClicked(QPointF(100, 100));
    const qint64 asked = view.lastSampleRequestId();
    view.loadImage(writeFixture(QStringLiteral("next.png")), QPixmap());
    view.onSampleReady(sample(asked, 0, 0, 0));
    EXPECT_TRUE(graph.diagram->hasOriginalSample()) << "asked for before the image changed";
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    drainSamples();

    const qint64 newest = view.lastSampleRequestId();
    view.onSampleReady(sample(newest + 10, 0.31, 0.33, 40));
    view.onSampleReady(sample(newest + 9, 0, 0, 0));
    EXPECT_TRUE(graph.diagram->hasOriginalSample()) << "older than the newest seen";
    view.onSampleReady(sample(newest + 11, 0, 0, 0));
    EXPECT_FALSE(graph.diagram->hasOriginalSample());
    EXPECT_FALSE(graph.diagram->hasPreviewSample());
}

TEST_F(SplitViewInteraction, NothingRespondsWhileTheProofIsAwaited) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("busy.png"), 800, 600)));
    pickOutputProfile(profileNamed("sRGB"));
    ASSERT_FALSE(view.isInteractionEnabled());
    const float scale = state().scale;
    const qint64 samples = view.lastSampleRequestId();
    view.onWheelZoom(SplitViewTextureWidget::wheelStep, QPointF(10, 10));
    view.onPanned(QPointF(5, 5), QPointF());
    view.onRightClicked(QPointF(10, 10));
    view.adjustZoom(300);
    EXPECT_FLOAT_EQ(state().scale, scale);
    EXPECT_EQ(view.lastSampleRequestId(), samples);
    EXPECT_FALSE(view.zoomSlider->isEnabled());
    EXPECT_FALSE(view.originalView->pointSampler->isEnabled());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view.zoomSlider->isEnabled());
}

} // namespace
