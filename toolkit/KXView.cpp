/*
 * Keeps a tree of views in step with a matching tree of Qt widgets and schedules their layout.
 * Adding or removing a view changes the superview link, the subview list, the QObject parent and
 * the widget parent together. A new size in setFrame runs layoutSubviews directly, while
 * setNeedsLayout posts one pass to the event loop. Between beginUpdates and endUpdates both are
 * only noted, and the outermost endUpdates posts the pass.
 */
#include "KXView.h"

#include <QEvent>
#include <QTimer>
#include <QtGlobal>

#include <cmath>
#include <utility>

// The tolerance is relative: 200 and 200.0000000001 differ by 1e-10, scaled to about 100, which is
// below 200, so they are equal. Against zero a relative test would nearly always fail, hence the
// absolute limit.
bool kxFuzzyEqual(double a, double b) {
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return std::fabs(a - b) * 1e12 <= std::fmin(std::fabs(a), std::fabs(b));
}

bool kxFuzzyEqual(const QRectF& a, const QRectF& b) {
    return kxFuzzyEqual(a.x(), b.x()) && kxFuzzyEqual(a.y(), b.y()) && kxFuzzyEqual(a.width(), b.width()) &&
           kxFuzzyEqual(a.height(), b.height());
}

// The parent is not handed to QObject, because addSubview has to set all the links of the tree.
KXView::KXView(KXView* parent)
    : QObject(nullptr)
    , backingWidget(new QWidget) {
    backingWidget->setObjectName(QStringLiteral("KXViewBackingWidget"));
    backingWidget->setAttribute(Qt::WA_StyledBackground);
    backingWidget->installEventFilter(this);
    if (parent)
        parent->addSubview(this);
}

KXView::~KXView() {
    // A view deleted on its own must not stay listed in its superview, or the superview would delete it again.
    if (superview)
        superview->subviews.removeOne(this);
    superview = nullptr;
    // The list is emptied and the back links cleared first, so no child's destructor edits the
    // list being walked.
    const QList<KXView*> owned = std::exchange(subviews, {});
    for (KXView* view : owned) {
        view->superview = nullptr;
        delete view;
    }
    // The view owns its widget: a detached view would otherwise leave a parentless widget behind.
    delete backingWidget.data();
}

void KXView::addSubview(KXView* view) {
    if (!view || view == this)
        return;
    // Adding a view that is already here moves it to the end of subviews.
    if (view->superview)
        view->removeFromSuperview();
    view->setParent(this);
    view->superview = this;
    subviews.append(view);
    if (view->backingWidget && backingWidget) {
        view->backingWidget->setParent(backingWidget);
        // Reparenting a widget hides it, so it must be shown again.
        view->backingWidget->show();
    }
    setNeedsLayout();
}

// Leaves the view and its widget without a parent, so the caller owns the view until it is added
// again.
void KXView::removeFromSuperview() {
    if (KXView* old = superview) {
        old->subviews.removeOne(this);
        superview = nullptr;
        old->setNeedsLayout();
    }
    setParent(nullptr);
    if (backingWidget)
        backingWidget->setParent(nullptr);
}

void KXView::removeAllSubviews() {
    const QList<KXView*> owned = std::exchange(subviews, {});
    for (KXView* view : owned) {
        view->superview = nullptr;
        delete view;
    }
}

void KXView::addToQWidget(QWidget* host) {
    if (superview) {
        qWarning("KXView::addToQWidget: Cannot add a view that already has a superview.");
        return;
    }
    // The host becomes the QObject parent and deletes the view with itself.
    setParent(host);
    if (backingWidget) {
        backingWidget->setParent(host);
        backingWidget->show();
    }
}

void KXView::setFrame(const QRectF& r) {
    const bool sizeUnchanged = kxFuzzyEqual(frame.width(), r.width()) && kxFuzzyEqual(frame.height(), r.height());
    if (kxFuzzyEqual(frame, r))
        return;
    // Stored before the widget is resized: the resize event compares the geometry with frame, and
    // an old value would make eventFilter call setFrame again.
    frame = r;
    if (backingWidget)
        backingWidget->setGeometry(r.toRect());
    if (sizeUnchanged)
        return;
    if (updateNesting < 1)
        layoutSubviews();
    else
        layoutPendingAfterUpdates = true;
}

void KXView::setNeedsLayout() {
    if (updateNesting > 0) {
        layoutPendingAfterUpdates = true;
        return;
    }
    postLayout();
}

// "A layout is owed" and "a pass is posted" are kept apart: a view that starts owing a layout must still
// get its pass when someone asks for one.
void KXView::postLayout() {
    needsLayout = true;
    if (layoutPosted)
        return;
    layoutPosted = true;
    // With this as context object, the timer never fires on a destroyed view.
    QTimer::singleShot(0, Qt::PreciseTimer, this, &KXView::runPostedLayout);
}

void KXView::runPostedLayout() {
    // Cleared before the layout, so a request made during the pass can post another one.
    layoutPosted = false;
    layoutIfNeeded();
}

void KXView::layoutIfNeeded() {
    if (!needsLayout)
        return;
    // Also cleared first; clearing it afterwards would lose a request made by layoutSubviews
    // itself.
    needsLayout = false;
    layoutSubviews();
}

void KXView::setSuperviewNeedsLayout() {
    if (superview)
        superview->setNeedsLayout();
}

void KXView::beginUpdates() {
    ++updateNesting;
}

void KXView::endUpdates() {
    if (updateNesting < 1) {
        qWarning("KXView::endUpdates called without a matching beginUpdates.");
        return;
    }
    --updateNesting;
    // Nested pairs count: after two begins, only the second end posts the layout.
    if (updateNesting == 0 && layoutPendingAfterUpdates) {
        layoutPendingAfterUpdates = false;
        postLayout();
    }
}

QRect KXView::rect() const {
    return QRect(0, 0, width(), height());
}

int KXView::width() const {
    return backingWidget ? backingWidget->width() : 0;
}

int KXView::height() const {
    return backingWidget ? backingWidget->height() : 0;
}

void KXView::update() {
    if (backingWidget)
        backingWidget->update();
}

void KXView::setStyle(const KXStyle* style) {
    // Only the pointer is kept, so the style must outlive its use here.
    explicitStyle = style;
}

const KXStyle* KXView::style() const {
    for (const KXView* view = this; view; view = view->superview) {
        if (view->explicitStyle)
            return view->explicitStyle;
    }
    return KXStyle::defaultStyle();
}

QSizeF KXView::getEffectiveOptimalSize() const {
    // The width alone decides whether fixedSize applies.
    const QSizeF size = fixedSize.width() >= 0 ? fixedSize : calculateOptimalSize();
    // The minimum wins a conflict: size 45, maximum 40 and minimum 50 give 50.
    const double w = std::max(minimumSize.width(), std::min(maximumSize.width(), size.width()));
    const double h = std::max(minimumSize.height(), std::min(maximumSize.height(), size.height()));
    return QSizeF(w, h);
}

void KXView::layoutSubviews() {
    // Iterates over a copy, as a layout may add or remove subviews.
    const QList<KXView*> views = subviews;
    for (KXView* view : views) {
        if (view->backingWidget && !view->backingWidget->isHidden())
            view->layoutSubviews();
    }
}

QSizeF KXView::calculateOptimalSize() const {
    if (!backingWidget)
        return QSizeF(0, 0);
    const QSize hint = backingWidget->sizeHint();
    // A plain widget without a layout has an invalid hint of -1 by -1, which becomes zero.
    if (hint.width() < 0 || hint.height() < 0)
        return QSizeF(0, 0);
    return QSizeF(hint);
}

double KXView::heightForWidth(double) const {
    const double h = fixedSize.width() >= 0 ? fixedSize.height() : calculateOptimalSize().height();
    return std::max(minimumSize.height(), std::min(maximumSize.height(), h));
}

bool KXView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget.data()) {
        if (event->type() == QEvent::Paint)
            return false;
        if (event->type() == QEvent::Resize) {
            // A resize this view caused itself matches its frame up to the widget grid's rounding.
            const QRect geometry = backingWidget->geometry();
            if (geometry.size() != frame.toRect().size())
                setFrame(QRectF(geometry));
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}
