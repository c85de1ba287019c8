#include "CIEGraphWidget.h"

#include "CircleTooltip.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "KXStackLayoutView.h"
#include "KXWidgetView.h"
#include "SettingsService.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QEvent>
#include <QIcon>
#include <QPolygonF>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

// The diagram keeps the artwork's proportions: 349 wide for 386 high.
constexpr double kDiagramAspect = 349.0 / 386.0;
constexpr int kZoomRowHeight = 44;
constexpr int kZoomRowGap = 9;
// The narrowest zoom row: its margins, the slider and the "Zoom: 1000%" text.
constexpr double kMinZoomRowWidth = 260;
// The information button's place: 6 pixels from the top and 4 from the right edge, so that it stays in the corner on a
// diagram of any width and beyond the end of the sample read-outs, which keep clear of it.
constexpr int kInfoButtonFromRight = 4 + 17;
constexpr int kInfoButtonTop = 6;
constexpr int kInfoButtonSize = 17;

} // namespace

CIEGraphWidget::CIEGraphWidget(KXView* parent)
    : KXView(parent) {
    diagram = new svgwidget;
    diagram->setStyleSheet(QStringLiteral("background-color: white;"));

    infoButton = new QToolButton(diagram);
    infoButton->setIcon(QIcon(QStringLiteral(":/Icons/info_red.png")));
    infoButton->setGeometry(350 - kInfoButtonFromRight, kInfoButtonTop, kInfoButtonSize, kInfoButtonSize);
    diagram->setReadoutKeepOut(infoButton->geometry());
    infoButton->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    infoButton->installEventFilter(this);

    diagramHost = new KXWidgetView(diagram, this);

    zoomRow = new KXStackLayoutView(KXStackLayoutView::Horizontal, this);
    zoomRow->setMargins(36, 0, 26, 0);
    zoomSlider = new ZoomSlider(this);
    zoomSlider->setRange(100, 600);
    zoomSlider->layoutWeight = 1;
    zoomRow->addView(zoomSlider, KX::AlignFill);

    diagram->loadImage(QStringLiteral(":/Images/CIE Expanded Artboard.png"));
    connect(zoomSlider, &ZoomSlider::valueChanged, this, &CIEGraphWidget::adjustZoom);
    diagram->setScaleFactor(1.0f);

    legendTooltip = new CircleTooltip(backingWidget);
    legendTooltip->hide();

    if (const SettingsService* settings = Global::shared()->settingsService) {
        renderingIntent = settings->previewIntent;
        if (!(settings->previewColorSpace == outputProfile)) {
            outputProfile = settings->previewColorSpace;
            refreshGamut();
        }
    }
}

QSizeF CIEGraphWidget::calculateOptimalSize() const {
    return QSizeF(350, 455);
}

void CIEGraphWidget::layoutSubviews() {
    KXView::layoutSubviews();
    const double w = frame.width();
    const double h = frame.height();
    if (h <= kZoomRowGap + kZoomRowHeight - 1) {
        diagramHost->setFrame(QRectF(0, 0, 0, 0));
        zoomRow->setFrame(QRectF(0, 0, 0, 0));
        return;
    }
    // The height left under the zoom row and its gap, against the height the full width would need.
    const double available = h - (kZoomRowGap + kZoomRowHeight);
    const double fullWidthHeight = w / kDiagramAspect;
    double diagramWidth = w;
    double diagramHeight = fullWidthHeight;
    if (available < fullWidthHeight) {
        diagramHeight = available;
        diagramWidth = kDiagramAspect * available;
    }
    const double dx = (w - diagramWidth) * 0.5;
    diagramHost->setFrame(QRectF(dx, 0, diagramWidth, diagramHeight));
    // A diagram made small by a low window keeps a zoom row wide enough for its slider to be used.
    const double rowWidth =
        diagramWidth > 0 && diagramWidth < kMinZoomRowWidth ? std::min(w, kMinZoomRowWidth) : diagramWidth;
    const double rowX = (w - rowWidth) * 0.5;
    zoomRow->setFrame(QRectF(rowX, diagramHeight + kZoomRowGap, rowWidth, kZoomRowHeight));
    infoButton->move(diagram->width() - kInfoButtonFromRight, kInfoButtonTop);
    diagram->setReadoutKeepOut(infoButton->geometry());
}

bool CIEGraphWidget::eventFilter(QObject* object, QEvent* event) {
    if (auto* button = qobject_cast<QToolButton*>(object)) {
        if (event->type() == QEvent::Enter) {
            legendTooltip->move(button->mapToGlobal(QPoint(-135, button->height())));
            legendTooltip->show();
        } else if (event->type() == QEvent::Leave) {
            legendTooltip->hide();
        }
    }
    return KXView::eventFilter(object, event);
}

void CIEGraphWidget::adjustZoom(int value) {
    diagram->setScaleFactor(float(value / 100.0));
}

void CIEGraphWidget::originalPixelRead(float x, float y, float Y) {
    diagram->setOriginalSample(QPointF(x, y), Y);
}

void CIEGraphWidget::previewPixelRead(float x, float y, float Y) {
    diagram->setPreviewSample(QPointF(x, y), Y);
}

void CIEGraphWidget::setInputProfile(const ProfileData& profile) {
    if (profile == inputProfile)
        return;
    inputProfile = profile;
    refreshGamut();
}

void CIEGraphWidget::setOutputProfile(const ProfileData& profile) {
    if (profile == outputProfile)
        return;
    outputProfile = profile;
    refreshGamut();
}

void CIEGraphWidget::setRenderingIntent(RenderingIntent intent) {
    if (intent == renderingIntent)
        return;
    renderingIntent = intent;
    refreshGamut();
}

void CIEGraphWidget::clearImage() {
    const qreal nothing = std::numeric_limits<qreal>::quiet_NaN();
    diagram->setOriginalSample(QPointF(nothing, nothing), 0);
    diagram->setPreviewSample(QPointF(nothing, nothing), 0);
    if (inputProfile == ProfileData()) {
        update();
        return;
    }
    setInputProfile(ProfileData());
}

void CIEGraphWidget::refreshGamut() {
    QPolygonF output;
    QPolygonF input;
    if (ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper) {
        output = QPolygonF(colors->readGamutExperimental(outputProfile, renderingIntent));
        input = QPolygonF(colors->readGamutExperimental(inputProfile, RenderingIntent::RelativeColorimetric));
    }
    diagram->setOutputGamut(output);
    diagram->setInputGamut(input);
    update();
}
