/*
 * Checks how KXView keeps a tree of views in step with a tree of Qt widgets through parenting,
 * deletion, deferred layout, sizing and style lookup, and then how KXWidgetView passes on the
 * hints and geometry of a hosted widget. The layout tests read the pass count in ProbeView's
 * layouts and drain posted passes with runPendingLayouts. Several of them settle the first layout
 * with layoutIfNeeded and count from there.
 */
#include "KXView.h"
#include "KXWidgetView.h"
#include "ToolkitTestSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(KXView, NewViewHasItsBackingWidgetReady) {
    KXView view;
    ASSERT_NE(view.backingWidget, nullptr);
    EXPECT_EQ(view.backingWidget->objectName(), QStringLiteral("KXViewBackingWidget"));
    EXPECT_TRUE(view.backingWidget->testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(view.backingWidget->parentWidget(), nullptr);
    EXPECT_EQ(view.frame, QRectF());
    EXPECT_EQ(view.fixedSize, QSizeF(-1, -1));
    EXPECT_EQ(view.maximumSize, QSizeF(16777215, 16777215));
}

TEST(KXView, AddSubviewParentsAndReaddingMovesToTheEnd) {
    KXView root;
    auto* a = new KXView(&root);
    auto* b = new KXView(&root);
    EXPECT_EQ(root.subviews, (QList<KXView*>{a, b}));
    EXPECT_EQ(a->superview, &root);
    EXPECT_EQ(a->parent(), &root);
    EXPECT_EQ(a->backingWidget->parentWidget(), root.backingWidget.data());

    root.addSubview(a);
    EXPECT_EQ(root.subviews, (QList<KXView*>{b, a}));
    root.addSubview(nullptr);
    root.addSubview(&root);
    EXPECT_EQ(root.subviews.size(), 2);

    KXView other;
    // Adding to a second superview takes the view out of the first, so two superviews never list
    // the same view.
    other.addSubview(b);
    EXPECT_EQ(root.subviews, (QList<KXView*>{a}));
    EXPECT_EQ(b->superview, &other);
}

TEST(KXView, DeletingADetachedViewDeletesItsWidgetAndSubtree) {
    KXView root;
    auto* child = new KXView(&root);
    auto* grandChild = new KXView(child);
    QPointer<QWidget> childWidget = child->backingWidget.data();
    QPointer<QWidget> grandChildWidget = grandChild->backingWidget.data();
    // Detaching also takes the child's widget out of root's, and the test then deletes the view
    // itself. The QPointers turn null when their widgets die.
    child->removeFromSuperview();
    EXPECT_TRUE(root.subviews.isEmpty());
    EXPECT_EQ(child->backingWidget->parentWidget(), nullptr);
    delete child;
    EXPECT_TRUE(childWidget.isNull());
    EXPECT_TRUE(grandChildWidget.isNull());
}

TEST(KXView, DeletingAListedSubviewLeavesTheSuperviewConsistent) {
    KXView root;
    auto* child = new KXView(&root);
    new KXView(&root);
    // The dying child has to take itself off root's list, or root would keep a dangling pointer.
    delete child;
    EXPECT_EQ(root.subviews.size(), 1);
}

TEST(KXView, HostWidgetDeletesItsRootTree) {
    auto* host = new QWidget;
    auto* root = new KXView;
    QPointer<KXView> child = new KXView(root);
    root->addToQWidget(host);
    EXPECT_EQ(root->parent(), host);
    EXPECT_EQ(root->backingWidget->parentWidget(), host);
    // The view and its backing widget are both direct children of host, so neither may be deleted
    // twice while host clears its children. The subview goes with root.
    delete host;
    EXPECT_TRUE(child.isNull());
}

TEST(KXView, AddToQWidgetRefusesAViewWithASuperview) {
    QWidget host;
    KXView root;
    auto* child = new KXView(&root);
    testing::internal::CaptureStderr();
    child->addToQWidget(&host);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot add a view that already has a superview."), std::string::npos);
    EXPECT_EQ(child->superview, &root);
    EXPECT_EQ(child->backingWidget->parentWidget(), root.backingWidget.data());
}

TEST(KXView, LayoutRequestsCoalesceIntoOnePass) {
    ProbeView view;
    // Drains anything already posted. The count is still 0 afterwards, so building a view runs no
    // pass by itself.
    runPendingLayouts();
    view.setNeedsLayout();
    view.setNeedsLayout();
    view.setNeedsLayout();
    EXPECT_EQ(view.layouts, 0) << "deferred, not run at once";
    runPendingLayouts();
    EXPECT_EQ(view.layouts, 1);
    // A request after the pass must post again; a pending mark left set would swallow it.
    view.setNeedsLayout();
    runPendingLayouts();
    EXPECT_EQ(view.layouts, 2);
}

TEST(KXView, FirstRequestOnAFreshViewRuns) {
    // A fresh view already owes a layout; a request must still post a pass.
    KXView root;
    auto* probe = new ProbeView({}, &root);
    runPendingLayouts();
    const int before = probe->layouts;
    probe->setNeedsLayout();
    runPendingLayouts();
    EXPECT_EQ(probe->layouts, before + 1);
}

TEST(KXView, LayoutIfNeededRunsOnlyWhenOwed) {
    ProbeView view;
    // Runs in the call itself, without the event loop, and settles the layout a fresh view owes,
    // which is why the next call does nothing.
    view.layoutIfNeeded();
    EXPECT_EQ(view.layouts, 1);
    view.layoutIfNeeded();
    EXPECT_EQ(view.layouts, 1);
}

TEST(KXView, NestedUpdatesLayOutOnceAtTheOuterEnd) {
    ProbeView view;
    view.layoutIfNeeded();
    view.beginUpdates();
    view.beginUpdates();
    view.setNeedsLayout();
    // Outside an update this size change would lay out before returning. Here it joins the request
    // above and waits until the nesting depth has gone from 2 through 1 to 0.
    view.setFrame(QRectF(0, 0, 50, 50));
    view.endUpdates();
    runPendingLayouts();
    EXPECT_EQ(view.layouts, 1) << "still inside the outer update";
    view.endUpdates();
    runPendingLayouts();
    EXPECT_EQ(view.layouts, 2);
}

TEST(KXView, UnbalancedEndUpdatesWarnsAndChangesNothing) {
    ProbeView view;
    view.layoutIfNeeded();
    testing::internal::CaptureStderr();
    view.endUpdates();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("KXView::endUpdates called without a matching beginUpdates."), std::string::npos);
    // The counter stayed at 0: a request is not held back.
    view.setNeedsLayout();
    runPendingLayouts();
    EXPECT_EQ(view.layouts, 2);
}

TEST(KXView, SetFrameLaysOutOnlyOnASizeChange) {
    ProbeView view;
    view.setFrame(QRectF(0, 0, 100, 40));
    EXPECT_EQ(view.layouts, 1) << "a new size lays out before returning";
    view.setFrame(QRectF(0, 0, 100 + 1e-13, 40));
    EXPECT_EQ(view.layouts, 1) << "fuzzy-equal rectangle";
    view.setFrame(QRectF(10, 5, 100, 40));
    EXPECT_EQ(view.layouts, 1) << "a move lays nothing out";
    EXPECT_EQ(view.backingWidget->geometry(), QRect(10, 5, 100, 40));
    view.setFrame(QRectF(10.4, 5.6, 99.6, 40.2));
    EXPECT_EQ(view.backingWidget->geometry(), QRectF(10.4, 5.6, 99.6, 40.2).toRect());
}

TEST(KXView, QtLayoutResizingARootSetsItsFrame) {
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* root = new ProbeView;
    root->addToQWidget(&host);
    // From here the Qt layout sizes the backing widget, and the view's frame has to follow the
    // resize. With no margins it gets the host's full 300 by 200.
    layout->addWidget(root->backingWidget);
    host.resize(300, 200);
    host.show();
    runPendingLayouts();
    EXPECT_EQ(root->frame, QRectF(0, 0, 300, 200));
    EXPECT_EQ(root->layouts, 1);
}

TEST(KXView, EffectiveOptimalSizeAppliesFixedAndLimits) {
    ProbeView view({70, 30});
    EXPECT_EQ(view.getEffectiveOptimalSize(), QSizeF(70, 30));
    // -1 leaves that dimension free. With only the width fixed, the expected height is 0, not the
    // 30 of the optimal size.
    view.fixedSize = QSizeF(120, -1);
    EXPECT_EQ(view.getEffectiveOptimalSize(), QSizeF(120, 0));
    view.fixedSize = QSizeF(-1, -1);
    view.minimumSize = QSizeF(50, 50);
    view.maximumSize = QSizeF(40, 40);
    // The minimum wins over the maximum: 70 by 30 is capped to 40 by 30, then raised to 50 by 50.
    // The reverse order would end at 40 by 40.
    EXPECT_EQ(view.getEffectiveOptimalSize(), QSizeF(50, 50));
    EXPECT_EQ(view.heightForWidth(999), 50);
}

TEST(KXView, DefaultOptimalSizeIsTheWidgetsValidSizeHint) {
    KXView view;
    EXPECT_EQ(view.calculateOptimalSize(), QSizeF(0, 0)) << "a plain widget has an invalid hint";
}

TEST(KXView, StyleIsInheritedFromTheNearestExplicitOne) {
    KXView root;
    auto* middle = new KXView(&root);
    auto* leaf = new KXView(middle);
    EXPECT_EQ(leaf->style(), KXStyle::defaultStyle());
    EXPECT_EQ(leaf->style()->okText, QStringLiteral("OK"));

    KXStyle translated;
    translated.okText = QStringLiteral("Valider");
    // The lookup returns this same address, so the style is held by pointer, and the caller has to
    // keep the object alive while views use it.
    root.setStyle(&translated);
    EXPECT_EQ(leaf->style(), &translated);
    EXPECT_EQ(leaf->style()->okText, QStringLiteral("Valider"));

    KXStyle own;
    middle->setStyle(&own);
    EXPECT_EQ(leaf->style(), &own);
    EXPECT_EQ(root.style(), &translated);
}

TEST(KXView, DefaultLayoutRecursesIntoVisibleSubviewsOnly) {
    KXView root;
    auto* shown = new ProbeView({}, &root);
    auto* hidden = new ProbeView({}, &root);
    // root is never shown, so isVisible() is false for both probes. What leaves a subview out is
    // the explicit hide on its widget.
    hidden->backingWidget->hide();
    root.layoutSubviews();
    EXPECT_EQ(shown->layouts, 1);
    EXPECT_EQ(hidden->layouts, 0);
}

TEST(KXWidgetView, HostsAWidgetAndFollowsItsHints) {
    auto* label = new QLabel(QStringLiteral("some words that will wrap onto more than one line"));
    KXWidgetView view(label);
    EXPECT_EQ(label->parentWidget(), view.backingWidget.data());
    EXPECT_EQ(view.calculateOptimalSize(), QSizeF(label->sizeHint()));

    label->setWordWrap(true);
    // The fractional width is cut to 60, not rounded to 61.
    EXPECT_EQ(view.heightForWidth(60.9), label->heightForWidth(60));

    view.setFrame(QRectF(0, 0, 120, 40));
    EXPECT_EQ(label->geometry(), QRect(0, 0, 120, 40));
}

TEST(KXWidgetView, WidgetWithoutHeightForWidthGetsItsSizeHint) {
    auto* button = new QPushButton(QStringLiteral("Push"));
    KXWidgetView view(button);
    ASSERT_FALSE(button->hasHeightForWidth());
    EXPECT_EQ(view.heightForWidth(100), button->sizeHint().height());
}

TEST(KXWidgetView, DeletesItsHostedWidget) {
    QPointer<QWidget> hosted = new QWidget;
    delete new KXWidgetView(hosted);
    EXPECT_TRUE(hosted.isNull());

    // A null widget is accepted and measures 0 in both directions.
    KXWidgetView empty(nullptr);
    EXPECT_EQ(empty.calculateOptimalSize(), QSizeF(0, 0));
    EXPECT_EQ(empty.heightForWidth(10), 0);
}
