/*
 * Checks that a page view shows one page at a time, gives every page the same frame and keeps its
 * index in step when pages are removed. visiblePage reads the widgets' hidden flags, so the tests
 * compare what is really shown with currentIndex.
 */
#include "KXPageView.h"
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Pages whose widgets are visible when the page view is shown.
int visiblePage(const KXPageView& pages) {
    int visible = -1;
    for (int i = 0; i < pages.pages().size(); ++i) {
        if (!pages.pages()[i]->backingWidget->isHidden()) {
            EXPECT_EQ(visible, -1) << "more than one page is visible";
            visible = i;
        }
    }
    return visible;
}

} // namespace

TEST(KXPageView, ShowsOnePageAtATime) {
    KXPageView pages;
    auto* a = new ProbeView({200, 50});
    auto* b = new ProbeView({100, 80});
    auto* c = new ProbeView;
    pages.addView(a);
    pages.addView(b);
    pages.addView(c);
    // A null view must not be stored, because visiblePage dereferences each entry.
    pages.addView(nullptr);
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_EQ(visiblePage(pages), 0);
    // The width comes from a and the height from b, so hidden pages count too.
    EXPECT_EQ(pages.calculateOptimalSize(), QSizeF(200, 80));

    pages.setCurrentIndex(1);
    EXPECT_EQ(visiblePage(pages), 1);
    pages.setCurrentIndex(1);
    pages.setCurrentIndex(5);
    pages.setCurrentIndex(-1);
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_EQ(visiblePage(pages), 1);

    pages.setFrame(QRectF(0, 0, 300, 120));
    for (KXView* page : pages.pages())
        EXPECT_EQ(page->frame, QRectF(0, 0, 300, 120)) << "hidden pages are laid out too";
}

TEST(KXPageView, RemovingPagesKeepsTheCurrentOne) {
    KXPageView pages;
    auto* a = new ProbeView;
    auto* b = new ProbeView;
    auto* c = new ProbeView;
    pages.addView(a);
    pages.addView(b);
    pages.addView(c);
    pages.setCurrentIndex(2);

    pages.removeView(a);
    // Removing a page before the current one shifts the index from 2 to 1, so c stays current.
    EXPECT_EQ(pages.currentIndex(), 1);
    EXPECT_EQ(pages.pages()[1], c);
    EXPECT_EQ(a->superview, nullptr);
    delete a;

    pages.removeView(c);
    // Removing the current page selects no neighbour: b stays hidden until an index is set.
    EXPECT_EQ(pages.currentIndex(), -1);
    EXPECT_EQ(visiblePage(pages), -1);
    delete c;

    pages.setCurrentIndex(0);
    EXPECT_EQ(visiblePage(pages), 0);
    pages.removeAllSubviews();
    EXPECT_TRUE(pages.pages().isEmpty());
    EXPECT_EQ(pages.currentIndex(), -1);
    EXPECT_EQ(pages.calculateOptimalSize(), QSizeF(0, 0));
}
