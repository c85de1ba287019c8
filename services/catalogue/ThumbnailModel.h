#pragma once

#include "ThumbnailData.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>

// The rows of the thumbnail strip and which of them is current. Stores what the strip hands it and tells the
// attached views exactly what changed; does no work of its own. GUI thread only.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ThumbnailDataRole = Qt::UserRole, // the whole ThumbnailData
        IsCurrentRole = Qt::UserRole + 1, // bool: the row is the current one
    };

    explicit ThumbnailModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void addThumbnails(const QList<ThumbnailData>& records);
    void removeThumbnail(const QString& assetId);
    // Removes the rows of these assets, each run of neighbouring rows announced as one removal; unknown ids are
    // passed over.
    void removeThumbnails(const QList<QString>& assetIds);
    void clear();
    QList<QString> getAllAssetIds() const;
    // The current row. It follows its row when earlier rows go, and becomes invalid when its own row goes.
    QModelIndex currentIndex() const;

public slots:
    void onThumbnailReady(const QString& assetId, const QPixmap& pixmap);
    void onThumbnailFailed(const QString& assetId);
    void setCurrentIndex(const QModelIndex& index);

private:
    // The row of an asset id, or -1.
    int rowOf(const QString& assetId) const;
    void rebuildRowIndex();

    QList<ThumbnailData> thumbnails;
    QHash<QString, int> rowForAssetId;
    QPersistentModelIndex currentModelIndex;
};
