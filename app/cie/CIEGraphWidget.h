#pragma once

#include "KXView.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QSizeF>

class CircleTooltip;
class KXStackLayoutView;
class KXWidgetView;
class QEvent;
class QToolButton;
class ZoomSlider;
class svgwidget;

// The CIE graph panel: the chromaticity diagram with the gamut of the open image's source profile (solid) and of
// the simulated output profile (dashed), and where the sampled pixel falls in the original image and in the proof.
// A zoom slider under the diagram magnifies it from 100 % to 600 %; an information button in the diagram's top
// right corner shows the legend while the pointer rests on it. The split view feeds it profiles and samples.
class CIEGraphWidget : public KXView {
    Q_OBJECT

public:
    explicit CIEGraphWidget(KXView* parent = nullptr);

    bool eventFilter(QObject* object, QEvent* event) override;
    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    // Each asks the colour services for new outlines only when the value differs from the current one.
    void setInputProfile(const ProfileData& profile);
    void setOutputProfile(const ProfileData& profile);
    void setRenderingIntent(RenderingIntent intent);
    // The output outline with the current intent; the source outline always relative colorimetric.
    void refreshGamut();
    // No image: its gamut outline and both sample markers go; the output gamut stays.
    void clearImage();

    svgwidget* diagram = nullptr;
    KXWidgetView* diagramHost = nullptr;
    KXStackLayoutView* zoomRow = nullptr;
    ZoomSlider* zoomSlider = nullptr;
    CircleTooltip* legendTooltip = nullptr;

public slots:
    void adjustZoom(int value);
    // A sample's chromaticity; Y travels along and is not drawn.
    void originalPixelRead(float x, float y, float Y);
    void previewPixelRead(float x, float y, float Y);

private:
    RenderingIntent renderingIntent = RenderingIntent::Perceptual;
    ProfileData outputProfile;
    ProfileData inputProfile;
    QToolButton* infoButton = nullptr;
};
