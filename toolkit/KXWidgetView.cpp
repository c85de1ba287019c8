/*
 * Adopts a widget as a child of the backing widget, sizes it to the view on layout and answers
 * size queries from it. Once the widget is gone, the queries fall back to KXView.
 */
#include "KXWidgetView.h"

KXWidgetView::KXWidgetView(QWidget* hosted, KXView* parent)
    : KXView(parent)
    , hostedWidget(hosted) {
    if (hostedWidget && backingWidget)
        hostedWidget->setParent(backingWidget);
}

KXWidgetView::~KXWidgetView() {
    // The pointer turns null if Qt destroyed the widget earlier, and deleting null does nothing.
    delete hostedWidget.data();
}

void KXWidgetView::layoutSubviews() {
    KXView::layoutSubviews();
    if (hostedWidget)
        hostedWidget->setGeometry(rect());
}

QSizeF KXWidgetView::calculateOptimalSize() const {
    if (!hostedWidget)
        return KXView::calculateOptimalSize();
    return QSizeF(hostedWidget->sizeHint());
}

double KXWidgetView::heightForWidth(double width) const {
    if (!hostedWidget)
        return KXView::heightForWidth(width);
    // A widget without height-for-width answers -1; its size hint is the height it needs.
    if (!hostedWidget->hasHeightForWidth())
        return hostedWidget->sizeHint().height();
    return hostedWidget->heightForWidth(int(width));
}
