#include "PointSampler.h"
#include "MouseEvents.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace MouseEvents;

namespace {

// A parent that notes every press that reaches it.
class Backdrop : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct SamplerFixture {
    SamplerFixture() {
        backdrop.resize(400, 400);
        sampler.move(100, 100);
    }
    Backdrop backdrop;
    PointSampler sampler{true, &backdrop};
    QSignalSpy moved{&sampler, &PointSampler::pointSamplerMoved};
    QSignalSpy started{&sampler, &PointSampler::dragStarted};
    QSignalSpy finished{&sampler, &PointSampler::dragFinished};
    QStringList order;

    void recordOrder() {
        QObject::connect(&sampler, &PointSampler::dragStarted, [this] { order.append(QStringLiteral("started")); });
        QObject::connect(&sampler, &PointSampler::pointSamplerMoved,
                         [this](QPointF) { order.append(QStringLiteral("moved")); });
    }

    // A drag that moves the mouse by `by` (global coordinates) from a press inside the ring.
    void drag(QPointF by) {
        const QPointF start(9.3, 9.6);
        press(&sampler, start);
        const QPointF end = start + by;
        // The ring moves under the mouse, so the local position is stale by then: only the global one counts.
        send(&sampler, QEvent::MouseMove, start, globalOf(end), Qt::NoButton, Qt::LeftButton);
    }
};

QPointF lastCentre(const QSignalSpy& spy) {
    return spy.last().at(0).toPointF();
}

} // namespace

TEST(PointSampler, IsATwentyPixelRingReportingItsCentre) {
    SamplerFixture f;
    f.recordOrder();
    EXPECT_EQ(f.sampler.size(), QSize(20, 20));
    EXPECT_EQ(f.sampler.minimumSize(), QSize(20, 20));
    EXPECT_EQ(f.sampler.maximumSize(), QSize(20, 20));
    EXPECT_EQ(f.sampler.cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(press(&f.sampler, QPointF(3, 4)));
    EXPECT_EQ(f.order, QStringList({QStringLiteral("started"), QStringLiteral("moved")}));
    EXPECT_EQ(lastCentre(f.moved), QPointF(109, 109));
    EXPECT_EQ(f.sampler.cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_TRUE(release(&f.sampler, QPointF(3, 4)));
    EXPECT_EQ(f.finished.count(), 1);
    EXPECT_EQ(f.sampler.cursor().shape(), Qt::OpenHandCursor);
}

TEST(PointSampler, DragsByTheRoundedMouseTravelWithinItsBounds) {
    const struct {
        const char* name;
        QRect bounds;
        QPointF by;
        QPoint ringAt;
        QPointF centre;
    } cases[] = {
        {"no limit (null bounds)", QRect(), QPointF(10.6, -3.5), QPoint(111, 96), QPointF(120, 105)},
        {"right edge stops the centre", QRect(QPoint(0, 0), QPoint(104, 199)), QPointF(10.6, -3.5), QPoint(95, 96),
         QPointF(104, 105)},
        {"far beyond, no limit", QRect(), QPointF(1000.2, 2000.7), QPoint(1100, 2101), QPointF(1109, 2110)},
        {"edges included top-left", QRect(50, 60, 100, 100), QPointF(-500, -500), QPoint(41, 51), QPointF(50, 60)},
        {"inside stays free", QRect(50, 60, 100, 100), QPointF(-4.4, 4.5), QPoint(96, 105), QPointF(105, 114)},
    };
    for (const auto& c : cases) {
        SamplerFixture f;
        f.sampler.setValidBounds(c.bounds);
        f.drag(c.by);
        EXPECT_EQ(f.sampler.pos(), c.ringAt) << c.name;
        EXPECT_EQ(lastCentre(f.moved), c.centre) << c.name;
        EXPECT_EQ(f.moved.count(), 2) << c.name << ": one at the press, one at the move";
    }
}

TEST(PointSampler, TheRightButtonStartsNoDragAndIsKeptFromTheImage) {
    SamplerFixture f;
    propagate(&f.sampler, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(f.started.count(), 0);
    EXPECT_EQ(f.moved.count(), 0);
    EXPECT_EQ(f.backdrop.presses, 0) << "the press goes no further than the ring";
    propagate(&f.backdrop, QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(f.backdrop.presses, 1) << "the backdrop does note presses";
    move(&f.sampler, QPointF(40, 40), Qt::RightButton);
    EXPECT_EQ(f.sampler.pos(), QPoint(100, 100)) << "moves with only the right button held do nothing";
    EXPECT_EQ(f.moved.count(), 0);
    release(&f.sampler, QPointF(40, 40), Qt::RightButton);
    EXPECT_EQ(f.finished.count(), 1) << "any release ends a drag";
}

TEST(PointSampler, PaintsAWhiteRingSolidOrDashedAndNothingElse) {
    int solidWhite = 0;
    for (bool dashed : {false, true}) {
        PointSampler sampler(!dashed);
        sampler.dashed = dashed;
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        sampler.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        int white = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    ++white;
        EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0) << "no fill inside the ring";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent outside it";
        if (!dashed) {
            EXPECT_EQ(image.pixel(10, 2), 0xFFFFFFFF) << "top of the ring, opaque white";
            EXPECT_EQ(image.pixel(17, 10), 0xFFFFFFFF) << "right of the ring, opaque white";
            solidWhite = white;
        } else
            EXPECT_LT(white, solidWhite * 2 / 3) << "the dashed ring leaves gaps";
    }
}
