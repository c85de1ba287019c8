/*
 * Checks how a stack layout divides its length among views, gaps and stretches, mostly through a
 * table of cases run by one parameterised test. Small helpers build the table's rows and can be
 * nested, each changing a copy of the spec it is given. ChildFrames turns the rows into real
 * views, sets the stack's frame and compares the frames that result. The remaining tests cover
 * size calculation, layout requests and removal.
 */
#include "KXStackLayoutView.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A view whose height depends on the width it is offered (like a wrapping label) when hfw >= 0.
class HeightProbe : public ProbeView {
public:
    using ProbeView::ProbeView;
    // Every width gets the same answer, so a case shows that the layout uses this height, not
    // which width it offered.
    double heightForWidth(double width) const override { return hfw >= 0 ? hfw : ProbeView::heightForWidth(width); }
    double hfw = -1;
};

// The helpers gap and stretch fill this struct by position, so a field inserted or moved here
// shifts their arguments.
struct ItemSpec {
    enum Kind { View, Gap, Stretch } kind = View;
    QSizeF optimal{};
    int weight = 0;
    QSizeF minimum{0, 0};
    QSizeF maximum{16777215, 16777215};
    int alignment = KX::AlignFill;
    double hfw = -1;
    int gap = 0;
};

ItemSpec view(double w, double h) {
    return {ItemSpec::View, {w, h}};
}
ItemSpec gap(int length) {
    return {ItemSpec::Gap, {}, 0, {0, 0}, {16777215, 16777215}, 0, -1, length};
}
ItemSpec stretch(int weight) {
    return {ItemSpec::Stretch, {}, weight};
}

struct StackCase {
    const char* name;
    KXStackLayoutView::Orientation orientation;
    QSize size;
    int spacing;
    QMargins margins;
    std::vector<ItemSpec> items;
    std::vector<QRectF> frames; // of the view items, in order
};

// maxMain limits the width only, so it caps the main axis of a row but not of a column. A negative
// value leaves the maximum as it was.
ItemSpec weighted(ItemSpec spec, int weight, double maxMain = -1) {
    spec.weight = weight;
    if (maxMain >= 0)
        spec.maximum = QSizeF(maxMain, 16777215);
    return spec;
}

ItemSpec withMinimum(ItemSpec spec, QSizeF minimum) {
    spec.minimum = minimum;
    return spec;
}

ItemSpec aligned(ItemSpec spec, int alignment) {
    spec.alignment = alignment;
    return spec;
}

ItemSpec tallAt(ItemSpec spec, double hfw) {
    spec.hfw = hfw;
    return spec;
}

const KXStackLayoutView::Orientation H = KXStackLayoutView::Horizontal;
const KXStackLayoutView::Orientation V = KXStackLayoutView::Vertical;

// SurplusSharedByWeight has 280 - 200 = 80 to spare, split 1 to 3 into 20 and 60. With a maximum
// of 130 the second view takes only 30, and the first gets the other 50.
// DeficitTakenByExcessOverMinimum is 30 short; the views exceed their minimums by 40 and 20, so
// they give up 20 and 10. In the last case 160 must fit into 100: the first view is already below
// its minimum of 30 and stays at 10, so the second gives up all 60.
const StackCase kCases[] = {
    {"StretchTakesTheSurplus",
     H,
     {300, 32},
     0,
     {},
     {view(100, 20), stretch(1), view(50, 20)},
     {{0, 0, 100, 32}, {100, 0, 150, 32}, {250, 0, 50, 32}}},
    {"SpacingAroundAStretch",
     H,
     {300, 32},
     10,
     {},
     {view(100, 20), stretch(1), view(50, 20)},
     {{0, 0, 100, 32}, {110, 0, 130, 32}, {250, 0, 50, 32}}},
    {"SurplusSharedByWeight",
     H,
     {280, 32},
     0,
     {},
     {weighted(view(100, 20), 1), weighted(view(100, 20), 3)},
     {{0, 0, 120, 32}, {120, 0, 160, 32}}},
    {"MaximumStopsGrowthAndTheRestGoesOn",
     H,
     {280, 32},
     0,
     {},
     {weighted(view(100, 20), 1), weighted(view(100, 20), 3, 130)},
     {{0, 0, 150, 32}, {150, 0, 130, 32}}},
    {"DeficitTakenByExcessOverMinimum",
     H,
     {120, 32},
     0,
     {},
     {withMinimum(view(100, 20), {60, 0}), withMinimum(view(50, 20), {30, 0})},
     {{0, 0, 80, 32}, {80, 0, 40, 32}}},
    {"GapKeepsTheSpacing",
     H,
     {300, 32},
     5,
     {},
     {view(50, 20), gap(10), view(50, 20)},
     {{0, 0, 50, 32}, {65, 0, 50, 32}}},
    {"VCenterInARow", H, {200, 40}, 0, {}, {aligned(view(60, 20), KX::AlignVCenter)}, {{0, 10, 60, 20}}},
    {"VCenterInAColumnKeepsTheOptimalWidthAtTheLeft",
     V,
     {200, 100},
     0,
     {4, 2, 4, 2},
     {aligned(tallAt(view(60, 20), 20), KX::AlignVCenter)},
     {{4, 2, 60, 20}}},
    {"ColumnAsksHeightForTheContentWidth",
     V,
     {200, 200},
     0,
     {10, 0, 10, 0},
     {tallAt(view(40, 10), 55), view(40, 10)},
     {{10, 0, 180, 55}, {10, 55, 180, 10}}},
    {"ShrinkNeverGrowsAViewBelowItsMinimum",
     V,
     {100, 100},
     0,
     {},
     {withMinimum(tallAt(view(50, 10), 10), {0, 30}), tallAt(view(50, 10), 150)},
     {{0, 0, 100, 10}, {0, 10, 100, 90}}},
};

class StackLayoutCases : public testing::TestWithParam<StackCase> {};

} // namespace

TEST_P(StackLayoutCases, ChildFrames) {
    const StackCase& c = GetParam();
    KXStackLayoutView stack(c.orientation);
    stack.setSpacing(c.spacing);
    stack.setMargins(c.margins);
    std::vector<KXView*> views;
    for (const ItemSpec& spec : c.items) {
        if (spec.kind == ItemSpec::Gap) {
            stack.addSpacing(spec.gap);
            continue;
        }
        if (spec.kind == ItemSpec::Stretch) {
            stack.addStretch(spec.weight);
            // A stretch brings its own view, read back from the item just added, so it needs an
            // entry in frames. A gap needs none.
            views.push_back(stack.items.last().view);
            continue;
        }
        auto* probe = new HeightProbe(spec.optimal);
        probe->hfw = spec.hfw;
        probe->layoutWeight = spec.weight;
        probe->minimumSize = spec.minimum;
        probe->maximumSize = spec.maximum;
        stack.addView(probe, KX::Alignment(spec.alignment));
        views.push_back(probe);
    }
    // Setting the frame last lays out the complete stack at once; the frames are read without
    // running an event loop.
    stack.setFrame(QRectF(QPointF(0, 0), QSizeF(c.size)));
    // A wrong number of expected frames must stop the test here, before the loop indexes past the
    // end of c.frames.
    ASSERT_EQ(views.size(), c.frames.size());
    for (size_t i = 0; i < views.size(); ++i) {
        const QRectF f = views[i]->frame;
        const QRectF e = c.frames[i];
        EXPECT_NEAR(f.x(), e.x(), 1e-6) << "view " << i;
        EXPECT_NEAR(f.y(), e.y(), 1e-6) << "view " << i;
        EXPECT_NEAR(f.width(), e.width(), 1e-6) << "view " << i;
        EXPECT_NEAR(f.height(), e.height(), 1e-6) << "view " << i;
    }
}

// The case names become part of the test names, so each must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(KXStackLayoutView, StackLayoutCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StackCase>& info) { return info.param.name; });

TEST(KXStackLayoutView, ContentBelowOnePixelTouchesNoFrame) {
    KXStackLayoutView stack(KXStackLayoutView::Horizontal);
    // Margins of 30 on both sides need 60 px of the 50 available, which leaves a content size of
    // -10.
    stack.setMargins(30);
    auto* probe = new ProbeView({20, 20});
    stack.addView(probe);
    // A marker frame: a layout that placed the child would overwrite it.
    probe->setFrame(QRectF(1, 2, 3, 4));
    stack.setFrame(QRectF(0, 0, 50, 50));
    EXPECT_EQ(probe->frame, QRectF(1, 2, 3, 4));
}

TEST(KXStackLayoutView, OptimalSizeAndHeightForWidth) {
    KXStackLayoutView row(KXStackLayoutView::Horizontal);
    row.setSpacing(4);
    row.setMargins(1, 2, 3, 5);
    row.addView(new ProbeView({30, 10}));
    row.addSpacing(6);
    row.addView(new ProbeView({20, 25}));
    // The width is both views and the gap, 56, plus one spacing of 4 and side margins of 1 + 3.
    // The gap adds no second spacing. The height is the tallest view, 25, plus margins of 2 + 5.
    EXPECT_EQ(row.calculateOptimalSize(), QSizeF(30 + 6 + 20 + 4 + 4, 25 + 7));
    EXPECT_EQ(row.heightForWidth(1000), 25 + 7);

    KXStackLayoutView column(KXStackLayoutView::Vertical);
    column.setSpacing(3);
    column.setMargins(10, 1, 10, 1);
    auto* tall = new HeightProbe({5, 5});
    tall->hfw = 40;
    column.addView(tall);
    column.addView(new ProbeView({5, 12}));
    column.addSpacing(7);
    // Here the first view counts with its height for the width, 40, while the optimal size below
    // uses its plain height of 5. The gap at the end brings no spacing of its own, so 3 is added
    // once.
    EXPECT_EQ(column.heightForWidth(100), 40 + 12 + 7 + 3 + 2);
    EXPECT_EQ(column.calculateOptimalSize(), QSizeF(5 + 20, 5 + 12 + 7 + 3 + 2));
}

TEST(KXStackLayoutView, ChangesAskTheSuperviewForALayout) {
    ProbeView parent;
    auto* stack = new KXStackLayoutView(KXStackLayoutView::Vertical, &parent);
    // Layouts requested during construction are run first, so that before holds a settled count.
    runPendingLayouts();
    const int before = parent.layouts;
    stack->setSpacing(8);
    stack->addView(new ProbeView({10, 10}));
    stack->setMargins(2);
    runPendingLayouts();
    // Three changes ahead of one run must lead to a single layout of the parent, not three.
    EXPECT_EQ(parent.layouts, before + 1);
    stack->setSpacing(8);
    runPendingLayouts();
    EXPECT_EQ(parent.layouts, before + 1) << "an unchanged spacing asks for nothing";
}

TEST(KXStackLayoutView, RemoveAllSubviewsDropsItemsAndViews) {
    KXStackLayoutView stack(KXStackLayoutView::Horizontal);
    stack.addView(new ProbeView);
    stack.addStretch(1);
    stack.addSpacing(4);
    stack.removeAllSubviews();
    EXPECT_TRUE(stack.items.isEmpty());
    EXPECT_TRUE(stack.subviews.isEmpty());
    // Laying out the emptied stack must not reach any of the removed views; the call only has to
    // return.
    stack.setFrame(QRectF(0, 0, 100, 100));
}
