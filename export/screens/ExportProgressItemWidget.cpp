/*
 * Draws one job as a picture or spinner above two centred labels. setDetails puts a job in and
 * fades the row in, updateStep changes only the lower label, and resetToEmptyState takes the job
 * out again. The busy flag and the path follow these calls, and the owner reads them to tell a new
 * job from another step of the same one. Visibility is kept apart from busy: an emptied row can
 * still be shown.
 */
#include "ExportProgressItemWidget.h"

#include "KXActivityIndicator.h"
#include "KXImageView.h"
#include "KXLabel.h"
#include "ShownFileName.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

KXLabel* centredLabel(KXView* parent) {
    auto* label = new KXLabel(QString(), parent);
    label->setAlignment(KX::Center);
    label->setLineBreakMode(KXLabel::WordWrap);
    return label;
}

} // namespace

ExportProgressItemWidget::ExportProgressItemWidget(KXView* parent)
    : KXView(parent) {
    opacityEffect = new QGraphicsOpacityEffect(backingWidget);
    backingWidget->setGraphicsEffect(opacityEffect);
    fadeAnimation = new QPropertyAnimation(opacityEffect, "opacity", backingWidget);
    fadeAnimation->setDuration(fadeDurationMs);
    fadeAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    thumbnailView = new KXImageView(this);
    thumbnailView->setBorderColor(QColor(QStringLiteral("#CCCCCC")));
    thumbnailView->setBorderWidth(1);

    fileNameLabel = centredLabel(this);
    stepLabel = centredLabel(this);
    stepLabel->setTextColor(QColor(QStringLiteral("#888888")));
    QFont smaller = stepLabel->backingWidget->font();
    // A font sized in pixels reports a point size of -1, and Qt accepts only sizes above zero.
    if (smaller.pointSizeF() > 1)
        smaller.setPointSizeF(smaller.pointSizeF() - 1);
    stepLabel->setFont(smaller);

    activityIndicator = new KXActivityIndicator(this);
    activityIndicator->setSpinnerProperties(12, 24, 4, 16);

    backingWidget->hide();
}

void ExportProgressItemWidget::setVisible(bool visible) {
    backingWidget->setVisible(visible);
}

// Asks for the row's own state. isVisible() would also be false while a parent is hidden, and the
// row would then be left out of counts and layout.
bool ExportProgressItemWidget::isShown() const {
    return !backingWidget->isHidden();
}

void ExportProgressItemWidget::setDetails(const QString& filePath, const QPixmap& thumbnail) {
    // A fade still running from the previous job would go on writing its own opacity over the zero
    // set below.
    fadeAnimation->stop();
    busy = true;
    currentPath = filePath;
    // Set before the row is shown, so that it doesn't flash at full opacity ahead of the fade.
    opacityEffect->setOpacity(0.0);
    setVisible(true);
    if (thumbnail.isNull()) {
        thumbnailView->backingWidget->hide();
        activityIndicator->start();
    } else {
        thumbnailView->setPixmap(thumbnail);
        thumbnailView->backingWidget->show();
        activityIndicator->stop();
    }
    // On one line whatever the name holds.
    fileNameLabel->setText(ShownFileName::of(QFileInfo(filePath).fileName()));
    stepLabel->setText(QString());
    fadeAnimation->setStartValue(0.0);
    fadeAnimation->setEndValue(1.0);
    fadeAnimation->start();
}

void ExportProgressItemWidget::updateStep(const QString& step) {
    stepLabel->setText(step);
}

void ExportProgressItemWidget::resetToEmptyState() {
    busy = false;
    currentPath.clear();
    activityIndicator->stop();
    thumbnailView->setPixmap(QPixmap());
    fileNameLabel->setText(QString());
    stepLabel->setText(QString());
    update();
}

void ExportProgressItemWidget::layoutSubviews() {
    KXView::layoutSubviews();
    const double W = width();
    const double H = height();
    // The 62 holds 8 above the picture, 4 below it, two labels of 23 and 4 left at the bottom.
    double h = std::max(H - 62, 0.0);
    double w = h * 4.0 / 3.0;
    // The picture area is 4:3 and limited by the narrower side. A 300 x 362 row allows a height of
    // 300, which would need a width of 400, so it becomes 300 x 225.
    if (w > W) {
        w = W;
        h = W / (4.0 / 3.0);
    }
    const QRectF picture((W - w) * 0.5, 8, w, h);
    thumbnailView->setFrame(picture);
    const QSizeF spinner = activityIndicator->getEffectiveOptimalSize();
    activityIndicator->setFrame(QRectF(picture.center() - QPointF(spinner.width() / 2, spinner.height() / 2), spinner));
    fileNameLabel->setFrame(QRectF(0, 8 + h + 4, W, 23));
    // Reads the name label's frame, so that one has to be set first.
    stepLabel->setFrame(QRectF(0, fileNameLabel->frame.bottom(), W, 23));
}
