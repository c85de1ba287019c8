#include "ThumbnailModel.h"

#include "SequenceIndex.h"

#include <QThreadPool>

#include <algorithm>
#include <utility>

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
    case ThumbnailDataRole: {
        const Row& row = thumbnails.at(index.row());
        ThumbnailData record;
        record.assetId = row.assetId;
        record.path = row.path;
        record.fileName = row.fileName;
        record.status = row.status;
        if (const auto found = decoded.constFind(record.assetId); found != decoded.constEnd())
            record.thumbnail = found->pixmap;
        else if (record.status == qint32(ThumbnailStatus::Ready) && letGo.contains(record.assetId))
            record.status = qint32(ThumbnailStatus::Loading);
        return QVariant::fromValue(record);
    }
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
        thumbnails.append({record.assetId, record.path, record.fileName, record.status});
        rowSequences.append(nextSequence);
        if (const auto held = rowForAssetId.find(record.assetId); held != rowForAssetId.end()) {
            held.value() = nextSequence;
            ++repeatedIds[record.assetId];
        } else {
            rowForAssetId.insert(record.assetId, nextSequence);
        }
        ++nextSequence;
        if (!record.thumbnail.isNull())
            keep(record.assetId, record.thumbnail);
    }
    endInsertRows();
    trim();
}

bool ThumbnailModel::makeRoomFor(qsizetype more) {
    bool grew = false;
    const auto grow = [more, &grew](auto& container) {
        if (!grew && container.size() + more > container.capacity()) {
            container.reserve(std::max(container.capacity() * 2, container.size() + more));
            grew = true;
        }
    };
    grow(rowForAssetId);
    grow(thumbnails);
    grow(rowSequences);
    return grew;
}

void ThumbnailModel::removeThumbnail(const QString& assetId) {
    const int row = rowOf(assetId);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    thumbnails.removeAt(row);
    rowSequences.removeAt(row);
    endRemoveRows();
    forgetRows({assetId});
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
    qsizetype runs = 1;
    for (qsizetype i = 1; i < rows.size(); ++i)
        runs += rows.at(i) != rows.at(i - 1) + 1 ? 1 : 0;
    if (runs > maxRunsAnnounced) {
        // One change of the layout: the rows go, and every index kept of the others (the current row, the list's
        // selection) follows its row; an index of a removed row becomes invalid.
        emit layoutAboutToBeChanged();
        const QModelIndexList kept = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(kept.size());
        for (const QModelIndex& index : kept) {
            const auto at = std::lower_bound(rows.cbegin(), rows.cend(), index.row());
            if (at != rows.cend() && *at == index.row())
                moved.append(QModelIndex());
            else
                moved.append(this->index(index.row() - int(at - rows.cbegin()), index.column()));
        }
        SequenceIndex::removeAt(thumbnails, rowSequences, rows);
        changePersistentIndexList(kept, moved);
        emit layoutChanged();
        forgetRows(assetIds);
        return;
    }
    // From the last run to the first, so that the rows of the runs still to come keep their numbers.
    for (qsizetype end = rows.size(); end > 0;) {
        qsizetype begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const int first = rows.at(begin);
        const int last = rows.at(end - 1);
        beginRemoveRows(QModelIndex(), first, last);
        thumbnails.remove(first, last - first + 1);
        rowSequences.remove(first, last - first + 1);
        endRemoveRows();
        end = begin;
    }
    forgetRows(assetIds);
}

void ThumbnailModel::clear() {
    if (thumbnails.isEmpty())
        return;
    beginResetModel();
    // Freed on a pool thread: the strings of 200,000 rows take the window tens of milliseconds to free. The
    // pixmaps belong to this thread.
    QThreadPool::globalInstance()->start(
        [rows = std::exchange(thumbnails, {}), sequences = std::exchange(rowSequences, {}),
         index = std::exchange(rowForAssetId, {}), repeated = std::exchange(repeatedIds, {}),
         gone = std::exchange(letGo, {}), failed = std::exchange(unavailable, {})] {});
    decoded.clear();
    endResetModel();
}

QList<QString> ThumbnailModel::getAllAssetIds() const {
    return rowForAssetId.keys();
}

QModelIndex ThumbnailModel::currentIndex() const {
    return currentModelIndex;
}

int ThumbnailModel::rowOf(const QString& assetId) const {
    return SequenceIndex::positionOf(rowForAssetId, rowSequences, assetId);
}

void ThumbnailModel::forgetRows(const QList<QString>& assetIds) {
    for (const QString& assetId : assetIds) {
        if (rowOf(assetId) >= 0)
            continue; // not removed (or not the last of its rows)
        const auto repeated = repeatedIds.find(assetId);
        if (repeated == repeatedIds.end()) {
            if (rowForAssetId.remove(assetId)) {
                decoded.remove(assetId);
                letGo.remove(assetId);
                unavailable.remove(assetId);
            }
            continue;
        }
        // An identifier given to several rows (never by the catalogue): the last of those left takes it.
        qsizetype row = thumbnails.size() - 1;
        while (row >= 0 && thumbnails.at(row).assetId != assetId)
            --row;
        if (row >= 0) {
            rowForAssetId.insert(assetId, rowSequences.at(row));
            int left = 0;
            for (const Row& record : std::as_const(thumbnails))
                left += record.assetId == assetId ? 1 : 0;
            if (left > 1)
                repeated.value() = left - 1;
            else
                repeatedIds.erase(repeated);
        } else {
            repeatedIds.erase(repeated);
            rowForAssetId.remove(assetId);
            decoded.remove(assetId);
            letGo.remove(assetId);
            unavailable.remove(assetId);
        }
    }
}

void ThumbnailModel::onThumbnailReady(const QString& assetId, const QPixmap& pixmap) {
    const int row = rowOf(assetId);
    if (row < 0)
        return;
    Row& record = thumbnails[row];
    keep(assetId, pixmap);
    letGo.remove(assetId);
    unavailable.remove(assetId);
    if (record.status != qint32(ThumbnailStatus::Failed))
        record.status = qint32(ThumbnailStatus::Ready);
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {});
    trim();
}

void ThumbnailModel::onThumbnailFailed(const QString& assetId) {
    const int row = rowOf(assetId);
    if (row < 0)
        return;
    thumbnails[row].status = qint32(ThumbnailStatus::Failed);
    unavailable.insert(assetId);
    letGo.remove(assetId);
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

void ThumbnailModel::keep(const QString& assetId, const QPixmap& pixmap) {
    Decoded& entry = decoded[assetId];
    entry.pixmap = pixmap;
    entry.lastUse = ++useClock;
}

void ThumbnailModel::trim() {
    const qsizetype bound = qsizetype(std::max(0, keptLast - keptFirst + 1)) + keptBeyondView;
    while (decoded.size() > bound) {
        // The bound is small (the rows on view, their margins and a few more): a look over all is cheap.
        auto oldest = decoded.end();
        for (auto it = decoded.begin(); it != decoded.end(); ++it) {
            if (inKeptRows(rowOf(it.key())))
                continue;
            if (oldest == decoded.end() || it->lastUse < oldest->lastUse)
                oldest = it;
        }
        if (oldest == decoded.end())
            return;
        if (rowOf(oldest.key()) >= 0)
            letGo.insert(oldest.key());
        decoded.erase(oldest);
    }
}

QList<QString> ThumbnailModel::setRowsOnView(int first, int last) {
    const int rows = int(thumbnails.size());
    first = std::clamp(first, 0, std::max(0, rows - 1));
    // No screen shows more than this many cells: a larger range is no view, and would hold a pixmap a row.
    last = std::clamp(last, first - 1, std::min(rows - 1, first + maximumRowsOnView - 1));
    if (rows == 0 || last < first) {
        keptFirst = 0;
        keptLast = -1;
        trim();
        return {};
    }
    const int margin = std::max(minimumMargin, last - first + 1);
    keptFirst = std::max(0, first - margin);
    keptLast = std::min(rows - 1, last + margin);
    // Nearest the view first: the rows on view from left to right, then the margins outward, alternating sides.
    QList<int> order;
    order.reserve(keptLast - keptFirst + 1);
    for (int row = first; row <= last; ++row)
        order.append(row);
    for (int step = 1; step <= margin; ++step) {
        if (last + step <= keptLast)
            order.append(last + step);
        if (first - step >= keptFirst)
            order.append(first - step);
    }
    QList<QString> wanted;
    // The farthest are touched first, so that the rows on view are the most recently used.
    for (auto row = order.crbegin(); row != order.crend(); ++row) {
        const QString& assetId = thumbnails.at(*row).assetId;
        if (const auto found = decoded.find(assetId); found != decoded.end())
            found->lastUse = ++useClock;
    }
    for (int row : std::as_const(order)) {
        const QString& assetId = thumbnails.at(row).assetId;
        if (!decoded.contains(assetId) && !unavailable.contains(assetId))
            wanted.append(assetId);
    }
    trim();
    return wanted;
}
