#include "ThumbnailModel.h"

#include <algorithm>

namespace {

// Equal in row, column, internal identifier and model; two invalid indexes are equal.
bool sameIndex(const QModelIndex& a, const QModelIndex& b) {
    return a.row() == b.row() && a.column() == b.column() && a.internalId() == b.internalId() && a.model() == b.model();
}

bool isValidIndex(const QModelIndex& index) {
    return index.row() >= 0 && index.column() >= 0 && index.model() != nullptr;
}

} // namespace

ThumbnailModel::ThumbnailModel(QObject* parent)
    : QAbstractListModel(parent) {
    qRegisterMetaType<ThumbnailData>("ThumbnailData");
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(thumbnails.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= thumbnails.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return thumbnails.at(index.row()).fileName;
    case ThumbnailDataRole:
        return QVariant::fromValue(thumbnails.at(index.row()));
    case IsCurrentRole:
        return sameIndex(index, currentModelIndex);
    default:
        return QVariant();
    }
}

void ThumbnailModel::addThumbnails(const QList<ThumbnailData>& records) {
    if (records.isEmpty())
        return;
    const int first = int(thumbnails.size());
    beginInsertRows(QModelIndex(), first, first + int(records.size()) - 1);
    for (const ThumbnailData& record : records) {
        thumbnails.append(record);
        rowForAssetId.insert(record.assetId, int(thumbnails.size()) - 1);
    }
    endInsertRows();
}

void ThumbnailModel::removeThumbnail(const QString& assetId) {
    const auto found = rowForAssetId.constFind(assetId);
    if (found == rowForAssetId.constEnd())
        return;
    const int row = found.value();
    beginRemoveRows(QModelIndex(), row, row);
    thumbnails.removeAt(row);
    endRemoveRows();
    rebuildRowIndex();
}

void ThumbnailModel::removeThumbnails(const QList<QString>& assetIds) {
    QList<int> rows;
    for (const QString& assetId : assetIds) {
        const int row = rowOf(assetId);
        if (row >= 0)
            rows.append(row);
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last run to the first, so that the rows of the runs still to come keep their numbers.
    for (qsizetype end = rows.size(); end > 0;) {
        qsizetype begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const int first = rows.at(begin);
        const int last = rows.at(end - 1);
        beginRemoveRows(QModelIndex(), first, last);
        thumbnails.remove(first, last - first + 1);
        endRemoveRows();
        end = begin;
    }
    rebuildRowIndex();
}

void ThumbnailModel::clear() {
    if (thumbnails.isEmpty())
        return;
    beginResetModel();
    thumbnails.clear();
    rowForAssetId.clear();
    endResetModel();
}

QList<QString> ThumbnailModel::getAllAssetIds() const {
    return rowForAssetId.keys();
}

QModelIndex ThumbnailModel::currentIndex() const {
    return currentModelIndex;
}

int ThumbnailModel::rowOf(const QString& assetId) const {
    const int row = rowForAssetId.value(assetId, -1);
    return row >= 0 && row < thumbnails.size() ? row : -1;
}

void ThumbnailModel::rebuildRowIndex() {
    rowForAssetId.clear();
    for (int row = 0; row < thumbnails.size(); ++row)
        rowForAssetId.insert(thumbnails.at(row).assetId, row);
}

void ThumbnailModel::onThumbnailReady(const QString& assetId, const QPixmap& pixmap) {
    const int row = rowOf(assetId);
    if (row < 0)
        return;
    ThumbnailData& record = thumbnails[row];
    record.thumbnail = pixmap;
    if (record.status != qint32(ThumbnailStatus::Failed))
        record.status = qint32(ThumbnailStatus::Ready);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {});
}

void ThumbnailModel::onThumbnailFailed(const QString& assetId) {
    const int row = rowOf(assetId);
    if (row < 0)
        return;
    thumbnails[row].status = qint32(ThumbnailStatus::Failed);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {});
}

void ThumbnailModel::setCurrentIndex(const QModelIndex& index) {
    const QModelIndex previous = currentModelIndex;
    if (sameIndex(index, previous))
        return;
    currentModelIndex = index;
    if (isValidIndex(previous))
        emit dataChanged(previous, previous, {IsCurrentRole});
    if (isValidIndex(index))
        emit dataChanged(index, index, {IsCurrentRole});
}
