// The strip's cells as their thumbnails arrive: the list repaints while a cell shows a spinner, and not at all once
// none does, so that a filled strip costs nothing while nobody touches it.
#include "PannableListView.h"
#include "ThumbnailData.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailModel.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

ThumbnailData row(const QString& id, ThumbnailStatus status) {
    ThumbnailData data;
    data.assetId = id;
    data.path = QStringLiteral("/photos/%1.tif").arg(id);
    data.fileName = id + QStringLiteral(".tif");
    data.status = qint32(status);
    return data;
}

QPixmap thumbnail() {
    QImage image(160, 107, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return QPixmap::fromImage(image);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The strip's list as the strip sets it up, shown, over a model that the cases fill and empty.
struct Strip {
    ThumbnailModel model;
    ThumbnailDelegate delegate;
    PannableListView list;
    PaintCounter counter;

    Strip() {
        list.setViewMode(QListView::IconMode);
        list.setFlow(QListView::LeftToRight);
        list.setWrapping(false);
        list.setMovement(QListView::Static);
        list.setItemDelegate(&delegate);
        list.resize(800, 140);
        list.viewport()->installEventFilter(&counter);
    }

    void show() {
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    // What the user sees from now on: whether the list still repaints by itself, and how often in 300 ms, once
    // the repaints asked for by the changes themselves are done.
    std::pair<bool, int> repaintsFromNowOn() {
        QTest::qWait(2 * PannableListView::spinnerRepaintMilliseconds + 20);
        counter.paints = 0;
        QTest::qWait(300);
        return {list.isTurningSpinners(), counter.paints};
    }
};

using Step = std::function<void(Strip&)>;

Step add(const QString& id, ThumbnailStatus status) {
    return [=](Strip& s) { s.model.addThumbnails({row(id, status)}); };
}
Step arrives(const QString& id) {
    return [=](Strip& s) { s.model.onThumbnailReady(id, thumbnail()); };
}
Step fails(const QString& id) {
    return [=](Strip& s) { s.model.onThumbnailFailed(id); };
}
Step removes(const QString& id) {
    return [=](Strip& s) { s.model.removeThumbnail(id); };
}
Step clears() {
    return [](Strip& s) { s.model.clear(); };
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    bool turning; // the list repaints on its own afterwards
};

TEST(StripSpinners, RepaintOnlyWhileACellShowsASpinner) {
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    const Case cases[] = {
        {"an empty strip", {}, false},
        {"a cell being made", {add(a, ThumbnailStatus::Loading)}, true},
        {"a cell nothing is known of yet", {add(a, ThumbnailStatus::None)}, true},
        {"one thumbnail in, one still being made",
         {add(a, ThumbnailStatus::Loading), add(b, ThumbnailStatus::Loading), arrives(a)},
         true},
        {"every thumbnail in",
         {add(a, ThumbnailStatus::Loading), add(b, ThumbnailStatus::Loading), arrives(b), arrives(a)},
         false},
        {"a file missing at start-up and one whose thumbnail failed",
         {add(a, ThumbnailStatus::Failed), add(b, ThumbnailStatus::Loading), fails(b)},
         false},
        {"the loading cell removed",
         {add(a, ThumbnailStatus::Ready), add(b, ThumbnailStatus::Loading), removes(b)},
         false},
        {"the strip cleared while loading",
         {add(a, ThumbnailStatus::Loading), add(b, ThumbnailStatus::Loading), clears()},
         false},
        {"a new file added to a filled strip",
         {add(a, ThumbnailStatus::Loading), arrives(a), add(c, ThumbnailStatus::Loading)},
         true},
        {"and its thumbnail in",
         {add(a, ThumbnailStatus::Loading), arrives(a), add(c, ThumbnailStatus::Loading), arrives(c)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto strip = std::make_unique<Strip>();
        strip->list.setModel(&strip->model);
        strip->show();
        for (const Step& step : c.steps)
            step(*strip);
        const auto [turning, paints] = strip->repaintsFromNowOn();
        EXPECT_EQ(turning, c.turning);
        if (c.turning)
            EXPECT_GE(paints, 2) << "the spinner turns";
        else
            EXPECT_EQ(paints, 0) << "nothing repaints a list that shows no spinner";
    }
}

TEST(StripSpinners, AModelThatAlreadyHoldsLoadingRowsTurnsAtOnce) {
    Strip strip;
    strip.model.addThumbnails(
        {row(QStringLiteral("a"), ThumbnailStatus::Ready), row(QStringLiteral("b"), ThumbnailStatus::Loading)});
    strip.list.setModel(&strip.model);
    strip.show();
    EXPECT_TRUE(strip.list.isTurningSpinners());
    strip.model.onThumbnailReady(QStringLiteral("b"), thumbnail());
    const auto [turning, paints] = strip.repaintsFromNowOn();
    EXPECT_FALSE(turning);
    EXPECT_EQ(paints, 0);
}

} // namespace
