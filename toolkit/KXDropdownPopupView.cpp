#include "KXDropdownPopupView.h"

#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXDropdownListView.h"
#include "KXDropdownTooltipView.h"
#include "KXPageView.h"
#include "KXScrollIndicator.h"
#include "KXStyle.h"
#include "KXTableView.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr int indicatorHeight = 15;
constexpr double scrollStep = 5;
} // namespace

KXDropdownPopupView::KXDropdownPopupView(KXDropdown* owner)
    : KXView(nullptr)
    , dropdown(owner) {
    const KXStyle* s = owner ? owner->style() : KXStyle::defaultStyle();
    setStyle(s); // everything inside the popup looks like the drop-down
    backingWidget->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    backingWidget->setAttribute(Qt::WA_TranslucentBackground);
    shadowEffect = new QGraphicsDropShadowEffect;
    shadowEffect->setBlurRadius(s->popupShadowBlurRadius);
    shadowEffect->setOffset(s->popupShadowOffset);
    shadowEffect->setColor(s->shadowColor);
    backingWidget->setGraphicsEffect(shadowEffect);

    pageView = new KXPageView(this);
    topStrip = new KXScrollIndicator(KXScrollIndicator::Top, this);
    bottomStrip = new KXScrollIndicator(KXScrollIndicator::Bottom, this);
    topStrip->backingWidget->hide();
    bottomStrip->backingWidget->hide();
    connect(topStrip, &KXScrollIndicator::scrollRequested, this, &KXDropdownPopupView::onTopScrollRequested);
    connect(bottomStrip, &KXScrollIndicator::scrollRequested, this, &KXDropdownPopupView::onBottomScrollRequested);

    tooltip = new KXDropdownTooltipView(backingWidget);
    tooltip->setStyle(s);
}

KXDropdownPopupView::~KXDropdownPopupView() {
    if (open) {
        qApp->removeEventFilter(this);
    }
    // The bubble is no subview; its window goes with ours, the view with us.
    delete tooltip;
    tooltip = nullptr;
}

void KXDropdownPopupView::showPopup(double width) {
    if (!dropdown) {
        return;
    }
    width_ = width;
    pageView->removeAllSubviews();
    levelStack.clear();
    createAndPushListView(nullptr, dropdown->items());
    updatePopupGeometry();
    layoutIfNeeded();
    backingWidget->show();
    open = true;
    qApp->installEventFilter(this);
}

void KXDropdownPopupView::hideTooltipWindow() {
    if (tooltip && tooltip->backingWidget) {
        tooltip->backingWidget->hide();
    }
}

void KXDropdownPopupView::finishClosing() {
    // Once: whether we close ourselves or Qt dismisses the popup window, the state follows the window.
    if (!open) {
        return;
    }
    open = false;
    hideTooltipWindow();
    qApp->removeEventFilter(this);
    emit closed();
}

void KXDropdownPopupView::closePopup() {
    const bool wasOpen = open;
    hideTooltipWindow();
    qApp->removeEventFilter(this);
    open = false;
    backingWidget->hide();
    if (wasOpen) {
        emit closed();
    }
}

void KXDropdownPopupView::createAndPushListView(KXDropdownItem* parentItem, const QList<KXDropdownItem*>& items) {
    if (!dropdown) {
        return;
    }
    auto* level = new KXDropdownListView(dropdown->contentMode(), parentItem, items);
    level->setTooltipsEnabled(dropdown->tooltipsEnabled());
    pageView->addView(level);
    levelStack.append(level);
    pageView->setCurrentIndex(int(levelStack.size()) - 1);
    connect(level, &KXDropdownListView::branchSelected, this, &KXDropdownPopupView::pushNewListView);
    connect(level, &KXDropdownListView::backRequested, this, &KXDropdownPopupView::popListView);
    connect(level, &KXDropdownListView::leafSelected, this, &KXDropdownPopupView::onLeafSelected);
    connect(level, &KXDropdownListView::showTooltipRequested, this, &KXDropdownPopupView::onShowTooltip);
    connect(level, &KXDropdownListView::hideTooltipRequested, this, &KXDropdownPopupView::onHideTooltip);
    connect(level->tableView(), &KXScrollView::contentOffsetChanged, this,
            &KXDropdownPopupView::updateIndicatorVisibility);
    connect(level->tableView(), &KXScrollView::contentOffsetChanged, this, &KXDropdownPopupView::onHideTooltip);
    updatePopupGeometry();
}

void KXDropdownPopupView::pushNewListView(KXDropdownItem* item) {
    if (!item) {
        return;
    }
    hideTooltipWindow();
    createAndPushListView(item, item->children);
}

void KXDropdownPopupView::popListView() {
    if (levelStack.size() <= 1) {
        return;
    }
    hideTooltipWindow();
    KXDropdownListView* top = levelStack.takeLast();
    pageView->removeView(top);
    top->deleteLater();
    pageView->setCurrentIndex(int(levelStack.size()) - 1);
    updatePopupGeometry();
}

void KXDropdownPopupView::onLeafSelected(KXDropdownItem* item) {
    emit finalItemSelected(item);
}

void KXDropdownPopupView::updatePopupGeometry() {
    if (!dropdown || levelStack.isEmpty()) {
        return;
    }
    const double h = std::min(levelStack.last()->calculateHeightForWidth(width_), dropdown->popupMaxHeight());
    QWidget* field = dropdown->backingWidget;
    const QPoint origin = field->mapToGlobal(QPoint(0, 0));
    const int right = origin.x() + field->width() - 1;
    const int bottom = origin.y() + field->height() - 1;
    const QPoint centre((origin.x() + right) / 2, (origin.y() + bottom) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const int height = int(std::trunc(h));
    // Below, sharing the field's last pixel row, unless only the room above is enough.
    int y = bottom;
    const bool fitsBelow = double(available.bottom()) >= bottom + h;
    const bool fitsAbove = origin.y() - height >= available.top();
    if (!fitsBelow && fitsAbove) {
        y = origin.y() - height;
    }
    setFrame(QRectF(origin.x(), y, std::trunc(width_), height));
    QTimer::singleShot(0, this, &KXDropdownPopupView::updateIndicatorVisibility);
}

void KXDropdownPopupView::updateIndicatorVisibility() {
    if (levelStack.isEmpty()) {
        return;
    }
    const KXTableView* table = levelStack.last()->tableView();
    const double offset = table->contentOffset().y();
    const double content = table->contentSize().height();
    const double view = table->height();
    topStrip->backingWidget->setVisible(offset > 1);
    bottomStrip->backingWidget->setVisible(offset < content - view - 1);
}

void KXDropdownPopupView::onTopScrollRequested() {
    if (!levelStack.isEmpty()) {
        KXTableView* table = levelStack.last()->tableView();
        table->setContentOffset(table->contentOffset() - QPointF(0, scrollStep));
    }
}

void KXDropdownPopupView::onBottomScrollRequested() {
    if (!levelStack.isEmpty()) {
        KXTableView* table = levelStack.last()->tableView();
        table->setContentOffset(table->contentOffset() + QPointF(0, scrollStep));
    }
}

void KXDropdownPopupView::onShowTooltip(const QString& text, const QPoint& globalPos) {
    tooltip->setText(text);
    tooltip->layoutIfNeeded();
    tooltip->setFrame(QRectF(QPointF(0, 0), tooltip->getEffectiveOptimalSize()));
    QWidget* window = tooltip->backingWidget;
    window->move(globalPos + QPoint(10, 10));
    window->raise();
    window->show();
}

void KXDropdownPopupView::onHideTooltip() {
    hideTooltipWindow();
}

QSizeF KXDropdownPopupView::calculateOptimalSize() const {
    return levelStack.isEmpty() ? KXView::calculateOptimalSize() : levelStack.last()->getEffectiveOptimalSize();
}

void KXDropdownPopupView::layoutSubviews() {
    KXView::layoutSubviews();
    const int w = width();
    const int h = height();
    pageView->setFrame(QRectF(0, 0, w, h));
    topStrip->setFrame(QRectF(0, 0, w, indicatorHeight));
    bottomStrip->setFrame(QRectF(0, h - indicatorHeight, w, indicatorHeight));
    topStrip->backingWidget->raise();
    bottomStrip->backingWidget->raise();
}

bool KXDropdownPopupView::handleApplicationPress(QMouseEvent* event) {
    const QPoint p = event->globalPosition().toPoint();
    QWidget* window = backingWidget;
    QWidget* field = dropdown ? dropdown->backingWidget.data() : nullptr;
    for (QObject* o = QApplication::widgetAt(p); o; o = o->parent()) {
        if (o == window) {
            return false; // inside the popup
        }
        if (o == field) {
            // Qt dismisses the popup on this press by itself; the press must not then reach the field
            // again as a replay, or it would open a new popup at once. The field's own handler closes
            // the popup when the press is delivered to it directly.
            window->setAttribute(Qt::WA_NoMouseReplay);
            return false;
        }
    }
    closePopup();
    return false; // never consumed: the press still reaches its target
}

bool KXDropdownPopupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget) {
        switch (event->type()) {
        case QEvent::Paint: {
            const KXStyle* s = style();
            QPainter painter(backingWidget);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), s->cornerRadius, s->cornerRadius,
                                Qt::AbsoluteSize);
            painter.fillPath(path, s->colors[27]);
            painter.strokePath(path,
                               QPen(s->colors[30], s->popupBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            return false;
        }
        case QEvent::Hide:
            // Qt hides a popup by itself on a press outside it: the drop-down must learn that it is closed.
            hideTooltipWindow();
            finishClosing();
            return false;
        default:
            break;
        }
    }
    if (open && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        return handleApplicationPress(static_cast<QMouseEvent*>(event));
    }
    return KXView::eventFilter(watched, event);
}
