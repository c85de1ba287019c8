/*
 * Paints a thumbnail cell from its row's data and turns a click on it into a request to select or
 * to delete. paint fills the backgrounds, draws the picture area according to the row's status,
 * then the name, and on the current row the close button on top. Painting and clicking take the
 * button's place from the same function, so both must be given the same cell rectangle. Scaled and
 * coarsened pictures are cached under the source pixmap's cacheKey, which spares most repaints the
 * scaling.
 */
#include "ThumbnailDelegate.h"

#include "KXActivityIndicator.h"
#include "MiscServices.h"
#include "ShownFileName.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>

QElapsedTimer* ThumbnailDelegate::s_animationTimer = nullptr;

namespace {

const QColor kCellBackground(Qt::white);
const QColor kAreaBackground(QStringLiteral("#f0f0f0"));
const QColor kFrame(Qt::black);
const QColor kAccent(QStringLiteral("#D7172F"));

// The cell's picture area: the cell less 10 px at each side and the 20 px name strip below.
QRectF thumbnailArea(const QRectF& cell) {
    return QRectF(cell.x() + 10, cell.y(), cell.width() - 20, cell.height() - 20);
}

// Joins the picture area without a gap: a cell of 160 by 120 at (0, 0) has its picture in (10, 0),
// 140 by 100, and its name in (10, 100), 140 by 20.
QRectF nameArea(const QRectF& cell) {
    return QRectF(cell.x() + 10, cell.y() + cell.height() - 20, cell.width() - 20, 20);
}

// A picture of the given size fitted into the area, keeping its proportions, centred.
QRectF fitted(const QSize& size, const QRectF& area) {
    if (size.isEmpty())
        return QRectF();
    // Full height is tried first, then full width if that is too wide. A 400 by 200 picture in a
    // 140 by 100 area would be 200 wide, so it becomes 140 by 70, 15 px below the area's top.
    double width = area.height() * size.width() / size.height();
    double height = area.height();
    if (width > area.width()) {
        width = area.width();
        height = area.width() * size.height() / size.width();
    }
    return QRectF(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - height / 2, width, height);
}

} // namespace

ThumbnailDelegate::ThumbnailDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , activityIndicator(new KXActivityIndicator)
    , failedCross(MiscServices::createRedXIcon(96, 0.25f, 0.75f))
    , closeCross(MiscServices::createRedXIcon(24, 0.35f, 0.65f)) {
    activityIndicator->setSpinnerProperties(9, 8, 2, 10);
    // One clock serves all delegates, so their spinners turn in step; the first delegate starts
    // it.
    if (!s_animationTimer) {
        s_animationTimer = new QElapsedTimer;
        s_animationTimer->start();
    }
}

ThumbnailDelegate::~ThumbnailDelegate() {
    delete activityIndicator;
}

bool ThumbnailDelegate::showsSpinner(int status) {
    return status == int(ThumbnailStatus::Loading) || status == int(ThumbnailStatus::None);
}

bool ThumbnailDelegate::showsSpinner(const QModelIndex& index) {
    // An invalid index yields an empty variant, which does not convert and so counts as no
    // spinner.
    const QVariant row = index.data(ThumbnailModel::ThumbnailDataRole);
    return row.canConvert<ThumbnailData>() && showsSpinner(row.value<ThumbnailData>().status);
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(cellWidth, cellHeight);
}

void ThumbnailDelegate::forgetPictures() {
    shownCache.clear();
    coarseCache.clear();
}

QRectF ThumbnailDelegate::getCloseButtonRect(const QStyleOptionViewItem& option) const {
    // In a cell 160 wide at x = 0 the area ends at 150 and the button spans 119 to 149, one pixel
    // inside the frame.
    const QRectF area = thumbnailArea(QRectF(option.rect));
    return QRectF(area.x() + area.width() - 31, area.y() + 1, 30, 30);
}

void ThumbnailDelegate::drawAreaFrame(QPainter* painter, const QRectF& area) const {
    painter->setPen(QPen(kFrame, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(area.x(), area.y(), area.width() - 1, area.height() - 1));
}

// Shrinks the picture smoothly to a fifth and enlarges it again without smoothing, which leaves
// blocks: 100 by 75 goes to 20 by 15 and back, each block 5 by 5.
QPixmap ThumbnailDelegate::coarseVersion(const QPixmap& thumbnail) const {
    if (const QPixmap* cached = coarseCache.object(thumbnail.cacheKey()))
        return *cached;
    const QImage image = thumbnail.toImage();
    const int w = image.width();
    const int h = image.height();
    const QImage small = image.scaled(w / 5, h / 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto* coarse = new QPixmap(QPixmap::fromImage(small.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    // Copied before the insert, because the cache owns what it is given and may delete it at once
    // if it does not fit. The copy shares its pixels, so it costs little.
    const QPixmap result = *coarse;
    coarseCache.insert(thumbnail.cacheKey(), coarse);
    return result;
}

// Scales to the device's pixels, not to logical ones: a target of 140 by 70 at a ratio of 2 needs
// 280 by 140. An empty size or one the thumbnail already has returns the thumbnail itself,
// uncached.
QPixmap ThumbnailDelegate::shownVersion(const QPixmap& thumbnail, const QSizeF& size, qreal devicePixelRatio) const {
    const QSize pixels = (size * devicePixelRatio).toSize();
    if (pixels.isEmpty() || pixels == thumbnail.size())
        return thumbnail;
    // The key does not include the size, so a copy made for another pixel ratio is rejected here
    // and replaced by the insert below.
    if (const QPixmap* cached = shownCache.object(thumbnail.cacheKey()); cached && cached->size() == pixels)
        return *cached;
    auto* shown = new QPixmap(thumbnail.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    shown->setDevicePixelRatio(devicePixelRatio);
    const QPixmap result = *shown;
    shownCache.insert(thumbnail.cacheKey(), shown);
    return result;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ThumbnailData data = index.data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
    const bool isCurrent = index.data(ThumbnailModel::IsCurrentRole).toBool();

    const QRectF cell(option.rect);
    const QRectF area = thumbnailArea(cell);
    painter->fillRect(cell, kCellBackground);
    painter->fillRect(area, kAreaBackground);

    if (showsSpinner(data.status)) {
        // The elapsed time alone sets the spinner's phase; it turns only as long as the view keeps
        // repainting the cell.
        activityIndicator->paintAnimation(painter, area.toRect(), s_animationTimer->elapsed());
        drawAreaFrame(painter, area);
    } else if (data.status == int(ThumbnailStatus::Ready)) {
        // A null thumbnail gives an empty target, and then no picture is drawn.
        const QRectF target = fitted(data.thumbnail.size(), area);
        const QPixmap shown = shownVersion(data.thumbnail, target.size(), painter->device()->devicePixelRatioF());
        if (!target.isEmpty()) {
            if (isCurrent) {
                painter->drawPixmap(target, shown, QRectF(shown.rect()));
                painter->setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                painter->setBrush(Qt::NoBrush);
                // Inset by half the pen's width of 2, so the accent line covers the picture's
                // outermost pixels and does not spill over its edge.
                painter->drawRect(QRectF(target.x() + 1, target.y() + 1, target.width() - 2, target.height() - 2));
            } else {
                // The inner save and restore confine the opacity to the picture; the frame and the
                // name that follow stay fully opaque.
                painter->save();
                painter->setOpacity(0.6);
                painter->drawPixmap(target, shown, QRectF(shown.rect()));
                painter->restore();
            }
        }
        if (!isCurrent)
            drawAreaFrame(painter, area);
    } else if (data.status == int(ThumbnailStatus::Failed)) {
        if (!data.thumbnail.isNull()) {
            const QPixmap coarse = coarseVersion(data.thumbnail);
            painter->save();
            painter->setOpacity(0.3);
            painter->drawPixmap(fitted(coarse.size(), area), coarse, QRectF(coarse.rect()));
            painter->restore();
        }
        // 48 is half of the 96 given for failedCross, which centres the cross on the area. It is
        // drawn even when there is no picture to put under it.
        painter->drawPixmap(QPoint(int(area.x() + area.width() * 0.5 - 48), int(area.y() + area.height() * 0.5 - 48)),
                            failedCross);
        drawAreaFrame(painter, area);
    }

    const QRectF names = nameArea(cell);
    const QFontMetrics metrics(option.font);
    // On one line whatever the name holds: a line break in it would push the rest below the cell.
    const QString name = metrics.elidedText(ShownFileName::of(data.fileName), Qt::ElideMiddle, int(names.width() - 10));
    painter->setFont(option.font);
    painter->setPen(QApplication::palette().color(QPalette::Text));
    painter->drawText(names, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, name);

    if (isCurrent) {
        const QRectF close = getCloseButtonRect(option);
        painter->setPen(kAccent);
        painter->setBrush(Qt::white);
        painter->drawRect(close);
        painter->drawPixmap(QPointF(close.x() + close.width() * 0.5 - 12, close.y() + close.height() * 0.5 - 12),
                            closeCross);
    }
    painter->restore();
}

void ThumbnailDelegate::processClickEvent(const QModelIndex& index, QMouseEvent* event,
                                          const QStyleOptionViewItem& option) {
    if (!event)
        return;
    const QRectF close = getCloseButtonRect(option);
    // The button is drawn only on the current row. A click at its place on another row therefore
    // emits nothing, neither a selection nor a deletion.
    if (!close.contains(event->position().toPoint())) {
        emit selectionRequested(index);
        return;
    }
    if (index.data(ThumbnailModel::IsCurrentRole).toBool())
        emit deleteRequested(index);
}
