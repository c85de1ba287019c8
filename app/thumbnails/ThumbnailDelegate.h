#pragma once

#include <QCache>
#include <QModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>

class KXActivityIndicator;
class QElapsedTimer;
class QMouseEvent;

// Paints one thumbnail cell: the picture fitted into a grey area, a spinner while it loads, a faded picture
// under a red cross when the file failed, the elided file name below and, on the current cell, a red frame and
// a close square. Decides whether a click on a cell selects it or asks for its removal.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ThumbnailDelegate(QObject* parent = nullptr);
    ~ThumbnailDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Lets go of the pictures made for cells shown so far (their thumbnails at the size shown, the coarsened ones of
    // failed files): called when the strip holds no cells any more, which then hold nothing on view.
    void forgetPictures();
    // How many such pictures are held.
    int heldPictures() const { return int(shownCache.size() + coarseCache.size()); }

    // The close square of a cell with the option's rectangle.
    QRectF getCloseButtonRect(const QStyleOptionViewItem& option) const;

    // The cell of that row shows a spinner: its thumbnail is being made, or nothing is known of it yet.
    static bool showsSpinner(const QModelIndex& index);
    static bool showsSpinner(int status);

    // The size of every cell.
    static constexpr int cellWidth = 180;
    static constexpr int cellHeight = 128;

signals:
    void deleteRequested(const QModelIndex& index);
    void selectionRequested(const QModelIndex& index);

public slots:
    // Called with the option's rectangle set to the cell's visual rectangle.
    void processClickEvent(const QModelIndex& index, QMouseEvent* event, const QStyleOptionViewItem& option);

private:
    void drawAreaFrame(QPainter* painter, const QRectF& area) const;
    // The thumbnail of a failed file, coarsened so that it reads as a memory of the picture, not as the picture.
    QPixmap coarseVersion(const QPixmap& thumbnail) const;
    // The thumbnail at the size it is shown at, made once: drawn scaled, each cell would be resampled at every frame
    // of a scroll.
    QPixmap shownVersion(const QPixmap& thumbnail, const QSizeF& size, qreal devicePixelRatio) const;

    KXActivityIndicator* activityIndicator = nullptr;
    // Every delegate's spinners take their angle from this one clock, so all loading cells turn in step.
    static QElapsedTimer* s_animationTimer;

    // Painting runs every 50 ms while a spinner turns: the pictures that do not change are made once.
    QPixmap failedCross;
    QPixmap closeCross;
    mutable QCache<qint64, QPixmap> coarseCache{32};
    // Some screens of cells, by the thumbnail's cache key.
    mutable QCache<qint64, QPixmap> shownCache{64};
};
