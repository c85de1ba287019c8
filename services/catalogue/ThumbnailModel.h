#pragma once

#include "ThumbnailData.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSet>
#include <QString>

// The rows of the thumbnail strip and which of them is current. Stores what the strip hands it and tells the
// attached views exactly what changed; does no work of its own. GUI thread only.
//
// Decoded thumbnails are kept only for the rows on view, a margin around them and a few more recently seen: a
// catalogue of 100,000 holds a few dozen pixmaps, not 100,000 (each is some 300 KB decoded, against the 20 KB of its
// cached file). A row whose pixmap was let go shows as loading until the strip has it read again.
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
    // Whether a row of this asset is in the model.
    bool contains(const QString& assetId) const { return rowOf(assetId) >= 0; }
    // Gives the index of rows room for `more` rows if adding them would grow it; whether it did. Growing rehashes
    // every id shown: a caller adding rows in turns of the event loop grows it in a turn of its own.
    bool makeRoomFor(qsizetype more);
    // The row of an asset id (its last, should it be shown twice), or -1.
    int rowOf(const QString& assetId) const;
    // The current row. It follows its row when earlier rows go, and becomes invalid when its own row goes.
    QModelIndex currentIndex() const;

    // The rows from first to last are on view. Keeps their pixmaps and those of a margin of as many rows on each
    // side, lets go of others beyond the few kept besides; returns the ids of the rows among them that have no pixmap
    // and may have one (nearest the view first), for the strip to ask for.
    QList<QString> setRowsOnView(int first, int last);
    // How many decoded thumbnails are held now.
    int decodedCount() const { return int(decoded.size()); }
    // Kept besides those of the rows on view and their margin: the rows last seen, should the user scroll back.
    static constexpr int keptBeyondView = 24;
    // The margin on each side is as wide as the view, and at least this many rows.
    static constexpr int minimumMargin = 8;
    // The most rows taken as on view at once.
    static constexpr int maximumRowsOnView = 256;

    // A row as held: its record without the pixmap (the pixmaps are in `decoded`), so that 200,000 rows hold no
    // pixmap object each.
    struct Row {
        QString assetId;
        QString path;
        QString fileName;
        qint32 status = qint32(ThumbnailStatus::None);
    };

public slots:
    void onThumbnailReady(const QString& assetId, const QPixmap& pixmap);
    void onThumbnailFailed(const QString& assetId);
    void setCurrentIndex(const QModelIndex& index);

private:
    struct Decoded {
        QPixmap pixmap;
        quint64 lastUse = 0;
    };

    // Forgets the rows' identifiers, their pixmaps and what is known of their thumbnails, once their rows are gone.
    void forgetRows(const QList<QString>& assetIds);
    bool inKeptRows(int row) const { return row >= keptFirst && row <= keptLast; }
    void keep(const QString& assetId, const QPixmap& pixmap);
    // Lets go of the least recently used pixmaps outside the kept rows until no more than the bound are held.
    void trim();

    // More runs of neighbouring rows than this removed at once are announced as one change of the layout: a list
    // view lays out all its cells again after each removal it is told of.
    static constexpr qsizetype maxRunsAnnounced = 4;

    QList<Row> thumbnails;
    // The sequence number of each row, in step with `thumbnails`: given as rows are added and never used twice, so
    // that a row is found by a binary search and removing a row renumbers nothing (a strip of 200,000 rows would
    // otherwise rebuild its index at every removal).
    QList<quint64> rowSequences;
    quint64 nextSequence = 0;
    // Asset id to the sequence number of its (last) row.
    QHash<QString, quint64> rowForAssetId;
    // Identifiers given to more than one row, with the number of rows beyond the first.
    QHash<QString, int> repeatedIds;
    QPersistentModelIndex currentModelIndex;
    QHash<QString, Decoded> decoded;
    // Rows whose pixmap was let go: they show as loading until it is back.
    QSet<QString> letGo;
    // Rows for which no thumbnail can be had: not asked for again.
    QSet<QString> unavailable;
    quint64 useClock = 0;
    // The rows on view and their margins; none until a view says.
    int keptFirst = 0;
    int keptLast = -1;
};

Q_DECLARE_TYPEINFO(ThumbnailModel::Row, Q_RELOCATABLE_TYPE);
