// Shows two preview halves side by side, the left one solid-ringed and the right one dashed-ringed with the
// content-credential badge, both on the same image through one pan/zoom state, as the split view drives them.
// Grabs the screen twice: <prefix>_fitted.png with the image fitted and the rings on the sampling point, and
// <prefix>_zoomed.png zoomed in and panned away, so that the point is off view and both halves show the edge marker.
// Checks the rings, the badge and the marker on the window itself.
//
// Arguments: output prefix, then optionally an image file and the sampling point as fractions of its width and
// height (default: a generated picture and its centre).
#include "KXImageView.h"
#include "KXPanZoomController.h"
#include "PointSampler.h"
#include "ScreenCheck.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using KXPanZoomController::ImageViewState;
using KXPanZoomController::RenderState;

namespace {

QImage generatedPicture() {
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(30, 120, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(800, 1300), 1200, 600);
    return image;
}

struct Halves {
    QWidget window;
    SplitViewImageView* left = new SplitViewImageView(true);
    SplitViewImageView* right = new SplitViewImageView(false);

    Halves() {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(left);
        layout->addWidget(right);
        window.setWindowTitle(QStringLiteral("Preview halves"));
        window.resize(2 * 600 + 8, 400);
        window.move(60, 60);
    }

    void show(const RenderState& state) {
        for (SplitViewImageView* half : {left, right}) {
            half->setRenderState(state);
            half->movePointSampler(QPointF(state.anchorViewPos.x, state.anchorViewPos.y));
        }
    }
};

bool whiteAt(const QImage& image, QPoint p) {
    return qGray(image.pixel(p)) > 225;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("halves_screen");
    QImage picture = argc > 2 ? QImageReader(QString::fromLocal8Bit(argv[2])).read() : generatedPicture();
    const double fx = argc > 4 ? QString::fromLocal8Bit(argv[3]).toDouble() : 0.5;
    const double fy = argc > 4 ? QString::fromLocal8Bit(argv[4]).toDouble() : 0.5;
    if (picture.isNull()) {
        std::printf("cannot read %s\n", argv[2]);
        return 1;
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    Halves halves;
    halves.window.show();
    halves.left->setImage(picture, picture, ProfileData());
    halves.right->setImage(picture, QImage(), ProfileData());
    halves.right->showC2paIcon(true);

    int status = 1;
    QTimer::singleShot(600, [&] {
        const QSize half = halves.left->size();
        ImageViewState state({float(picture.width()), float(picture.height())},
                             {float(half.width()), float(half.height())});
        RenderState fitted = state.getRenderState();
        state.setAnchor({float(fitted.contentOrigin.x + fx * fitted.scaledSize.x),
                         float(fitted.contentOrigin.y + fy * fitted.scaledSize.y)});
        fitted = state.getRenderState();
        halves.show(fitted);
        halves.left->pointSampler->show();
        halves.right->pointSampler->show();

        QTimer::singleShot(500, [&, state, fitted] {
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(prefix + QStringLiteral("_fitted.png"));
            const QImage seen = halves.window.grab().toImage();
            const QPoint ring(qRound(fitted.anchorViewPos.x), qRound(fitted.anchorViewPos.y) - 8);
            const int rightX = halves.right->x();
            const QRect badge = halves.right->c2paBadge->backingWidget->geometry().translated(rightX, 0);
            const bool rings = whiteAt(seen, ring) && whiteAt(seen, ring + QPoint(rightX, 0)) &&
                               halves.right->pointSampler->dashed && !halves.left->pointSampler->dashed;
            const bool badgeShown = badge == QRect(rightX + halves.right->width() - 30, 10, 20, 20) &&
                                    whiteAt(seen, badge.center()) &&
                                    !halves.left->c2paBadge->backingWidget->isVisible();
            std::printf("%s_fitted.png: %s, %s\n", qPrintable(prefix),
                        rings ? "both rings on the point" : "RINGS MISSING",
                        badgeShown ? "badge in the right half's corner" : "BADGE MISSING");

            // Zoomed to four times the fit, then panned far right: the sampling point leaves the view to the left.
            ImageViewState zoomed = state;
            zoomed.zoom(4, {0, 0});
            zoomed.pan({100000, 0});
            const RenderState away = zoomed.getRenderState();
            halves.show(away);
            QTimer::singleShot(500, [&, away, rings, badgeShown] {
                QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(prefix + QStringLiteral("_zoomed.png"));
                const QImage after = halves.window.grab().toImage();
                const QPoint tip(qRound(away.edgePoint.x) + 4, qRound(away.edgePoint.y));
                const bool marker =
                    away.showEdgeIndicator && whiteAt(after, tip) && whiteAt(after, tip + QPoint(halves.right->x(), 0));
                std::printf("%s_zoomed.png: %s\n", qPrintable(prefix),
                            marker ? "edge marker in both halves" : "MARKER MISSING");
                status = rings && badgeShown && marker ? 0 : 1;
                app.quit();
            });
        });
    });
    app.exec();
    return status;
}
