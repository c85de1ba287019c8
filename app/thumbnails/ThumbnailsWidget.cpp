/*
 * Runs the horizontal strip of photographs and keeps it in step with the catalogue. Additions
 * announced by the catalogue gather in pendingRows, enter the model in one go, and the rows on
 * view are then reported back so that their thumbnails are requested; each thumbnail or failure
 * returns as a signal and updates its row. Clicks, drops and buttons ask the catalogue for
 * changes, and the cells follow when it announces them. Until initialize() runs, such requests are
 * kept and then replayed. Dialogs run an event loop, so code that goes on after one checks first
 * that the widget still exists.
 */
#include "ThumbnailsWidget.h"

#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "ConfirmationDialog.h"
#include "DropGroupBox.h"
#include "FileFailureDialog.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "InfoDialog.h"
#include "KXButton.h"
#include "KXImageView.h"
#include "KXLabel.h"
#include "KXPageView.h"
#include "KXScrollIndicator.h"
#include "KXWidgetView.h"
#include "PannableListView.h"
#include "ThumbnailData.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailModel.h"
#include "ThumbnailStatus.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

const AppStrings& texts() {
    return AppConfig::shared()->strings;
}

// One chooser is shared by all widgets of this class. It starts empty, in which case
// browseAndAddImage opens Qt's own file dialog.
ThumbnailsWidget::FileChooser& fileChooser() {
    static ThumbnailsWidget::FileChooser chooser;
    return chooser;
}

// May be null, so callers test the result. It is fetched anew at each use instead of being kept in
// a member, so code that resumes after a dialog tests the present pointer.
AssetDatabaseService* catalogue() {
    return Global::shared()->assetDatabaseService;
}

// Without a shared wrapper a temporary one is asked, so the file filter can be built in either
// case.
QList<QString> supportedExtensions() {
    if (const ImageServicesWrapper* images = Global::shared()->imageServicesWrapper)
        return images->getSupportedExtensions(true, true);
    return ImageServicesWrapper().getSupportedExtensions(true, true);
}

} // namespace

ThumbnailsWidget::ThumbnailsWidget(KXView* parent)
    : KXView(parent) {
    pageView = new KXPageView(this);
    thumbnailModel = new ThumbnailModel(this);
    // Connected ahead of the list, so that what the model was told is forgotten before the list reacts to a change.
    const auto forgetToldRows = [this] { toldRowsOnView.reset(); };
    connect(thumbnailModel, &QAbstractItemModel::rowsInserted, this, forgetToldRows);
    connect(thumbnailModel, &QAbstractItemModel::rowsRemoved, this, forgetToldRows);
    connect(thumbnailModel, &QAbstractItemModel::modelReset, this, forgetToldRows);
    // A change of data leaves the row numbers as they were, yet the remembered range goes too: the
    // next report of the same range then reaches the model instead of being dropped by the
    // equality test in tellRowsOnView.
    connect(thumbnailModel, &QAbstractItemModel::dataChanged, this, forgetToldRows);
    // The order of these two calls fixes the page numbers, 0 for the populated page and 1 for the
    // empty one, which updateViewState selects by number. The model must exist by now, since the
    // list is given it here.
    setupPopulatedView();
    setupEmptyView();

    AssetDatabaseService* assets = catalogue();
    if (!assets)
        return;
    // Connected here, ahead of the load that initialize() starts, so that what the catalogue
    // announces during the load reaches the strip.
    connect(assets, &AssetDatabaseService::catalogueHeadRead, this, &ThumbnailsWidget::showCatalogueHead);
    connect(assets, &AssetDatabaseService::assetAdded, this, &ThumbnailsWidget::onAssetAdded);
    connect(assets, &AssetDatabaseService::assetUpdated, this, &ThumbnailsWidget::onAssetUpdated);
    connect(assets, &AssetDatabaseService::assetRemoved, this, &ThumbnailsWidget::onAssetRemoved);
    connect(assets, &AssetDatabaseService::assetsRemoved, this, &ThumbnailsWidget::onAssetsRemoved);
    connect(assets, &AssetDatabaseService::allAssetsCleared, this, &ThumbnailsWidget::onAllAssetsCleared);
    connect(assets, &AssetDatabaseService::batchCompleted, this, &ThumbnailsWidget::onBatchCompleted);
    connect(assets, &AssetDatabaseService::assetsNotFoundOnStartup, this, &ThumbnailsWidget::onAssetsNotFound);
    connect(assets, &AssetDatabaseService::thumbnailFailed, this, &ThumbnailsWidget::onThumbnailFailed);
    // Told with the failures of the batch the same call started, else on their own once the call has returned.
    connect(assets, &AssetDatabaseService::filesNotAdded, this,
            [this](const QStringList& paths, const QStringList& reasons) {
                // value() gives an empty reason when there are fewer reasons than paths, where
                // at() would be out of range.
                for (qsizetype i = 0; i < paths.size(); ++i)
                    notAddedFiles.append({paths.at(i), reasons.value(i)});
                QMetaObject::invokeMethod(this, &ThumbnailsWidget::reportNotAddedUnlessABatchRuns,
                                          Qt::QueuedConnection);
            });
}

// Several queued calls may be waiting; the first to report takes the whole list and the rest find
// it empty. While the warning about missing files is due or open, the list is kept for a later
// report, so two dialogs do not compete.
void ThumbnailsWidget::reportNotAddedUnlessABatchRuns() {
    if (notAddedFiles.isEmpty() || !missingAssets.isEmpty())
        return;
    if (AssetDatabaseService* assets = catalogue(); assets && assets->addingFiles())
        return; // the batch's end reports them
    // The list is emptied before the dialog opens, because the dialog's event loop can deliver
    // another queued call, which would otherwise report the same files again.
    reportFiles(texts().common.error, std::exchange(notAddedFiles, {}));
}

// Returns once the dialog is closed. The widget may have been destroyed meanwhile, so a caller
// that touches members afterwards must hold a QPointer to it, as onBatchCompleted and
// showMissingFilesWarning do.
void ThumbnailsWidget::reportFiles(const QString& title, const QList<FileFailureDialog::File>& files) {
    FileFailureDialog dialog;
    dialog.setInfo(title, texts().misc.fileOpenError, files);
    dialog.present(dialogParent(), title);
}

// The height covers the 50 of the caption row and the 128 of the cells, 178 together, and leaves
// 37 below them.
QSizeF ThumbnailsWidget::calculateOptimalSize() const {
    return QSizeF(800, 215);
}

void ThumbnailsWidget::setupPopulatedView() {
    populatedPage = new KXView;
    pageView->addView(populatedPage);
    const AppStrings& strings = texts();

    imagesLabel = new KXLabel(strings.panels.thumbnails.imagesLabel, populatedPage);
    imagesLabel->setFont(style()->fonts[3]);
    clearAllButton = new KXButton(strings.panels.thumbnails.clearAllButton, KXButton::Secondary, populatedPage);
    addButton = new KXButton(strings.panels.thumbnails.addButton, KXButton::Secondary, populatedPage);

    listDropBox = new DropGroupBox;
    listDropBox->setStyleSheet(QStringLiteral("border: none;"));
    listView = new PannableListView(listDropBox);
    auto* layout = new QVBoxLayout(listDropBox);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listView);
    listHost = new KXWidgetView(listDropBox, populatedPage);

    listView->setModel(thumbnailModel);
    // A view does not take ownership of its delegate, so the widget is made its parent and deletes
    // it.
    auto* delegate = new ThumbnailDelegate(this);
    listView->setItemDelegate(delegate);
    listView->setViewMode(QListView::IconMode);
    listView->setFlow(QListView::LeftToRight);
    // With a left-to-right flow and no wrapping all cells stand in one row, so the horizontal
    // scroll bar covers the whole strip.
    listView->setWrapping(false);
    listView->setResizeMode(QListView::Adjust);
    listView->setMovement(QListView::Static);
    // Scroll bar values are pixels in this mode, which scrollBy counts on: a step of 160 moves a
    // little less than one cell of 180, so part of the last cell seen stays on view.
    listView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Every cell has the delegate's one size: the list lays out 100,000 of them without asking each.
    listView->setUniformItemSizes(true);
    // Laid out some thousands at a time, so that placing 100,000 rows never holds up the window.
    listView->setLayoutMode(QListView::Batched);
    // At 5000 rows a pass, 100,000 rows are placed in 20 passes, with the event loop running
    // between them.
    listView->setBatchSize(5000);
    // Icon mode makes the list a drop target of its own that refuses file URLs; drops belong to the box around it.
    listView->setAcceptDrops(false);
    // The viewport is the widget under the pointer, so it has to refuse as well; Qt then looks
    // further up among the parents for one that accepts the drag.
    listView->viewport()->setAcceptDrops(false);

    leftIndicator = new KXScrollIndicator(KXScrollIndicator::Left, populatedPage);
    rightIndicator = new KXScrollIndicator(KXScrollIndicator::Right, populatedPage);

    connect(listView, &PannableListView::itemClicked, this, &ThumbnailsWidget::onThumbnailClicked);
    // An empty strip shows nothing: the pictures made for its cells go with them (some screens of them, a megabyte
    // or more that would stay after Clear all).
    const auto forgetPicturesWhenEmpty = [this, delegate] {
        if (thumbnailModel->rowCount() == 0)
            delegate->forgetPictures();
    };
    // With the delegate as context the connection ends when the delegate is destroyed, so the
    // captured pointer is not used after that.
    connect(thumbnailModel, &QAbstractItemModel::rowsRemoved, delegate, forgetPicturesWhenEmpty);
    connect(thumbnailModel, &QAbstractItemModel::modelReset, delegate, forgetPicturesWhenEmpty);
    // The last leg of a click: the list's itemClicked goes to onThumbnailClicked, which hands the
    // event to the delegate, and the delegate's decision comes back through one of these two
    // signals.
    connect(delegate, &ThumbnailDelegate::deleteRequested, this, &ThumbnailsWidget::deleteIndex);
    connect(delegate, &ThumbnailDelegate::selectionRequested, this, &ThumbnailsWidget::selectIndex);
    connect(listView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ThumbnailsWidget::updateIndicatorVisibility);
    // The range changes when cells come and go or the strip is resized, without the value changing.
    connect(listView->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &ThumbnailsWidget::updateIndicatorVisibility);
    // Only the thumbnails of the rows on view are held decoded: they are read as the rows come into view. A scroll
    // step brings the rows the list worked out for its spinners.
    connect(listView, &PannableListView::scrolled, this, &ThumbnailsWidget::tellRowsOnView);
    // The scrolled signal brings row numbers, but a range change brings scroll limits, so here the
    // rows are asked of the list instead.
    connect(listView->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ThumbnailsWidget::updateRowsOnView);
    connect(addButton, &KXButton::clicked, this, &ThumbnailsWidget::browseAndAddImage);
    connect(clearAllButton, &KXButton::clicked, this, &ThumbnailsWidget::onClearAllClicked);
    connect(leftIndicator, &KXScrollIndicator::scrollRequested, this, [this] { scrollBy(-10); });
    connect(rightIndicator, &KXScrollIndicator::scrollRequested, this, [this] { scrollBy(10); });
    connect(leftIndicator, &KXScrollIndicator::clicked, this, [this] { scrollBy(-160); });
    connect(rightIndicator, &KXScrollIndicator::clicked, this, [this] { scrollBy(160); });
    connect(listDropBox, &DropGroupBox::urlsDropped, this, &ThumbnailsWidget::onUrlsDropped);
    connect(listDropBox, &DropGroupBox::dropFailedWithBadName, this, &ThumbnailsWidget::onDropFailed);
}

// Builds page 1, shown while the model has no rows. Its button and drop area lead to the same
// slots as those of the populated page, so files are added alike from both.
void ThumbnailsWidget::setupEmptyView() {
    emptyPage = new KXView;
    pageView->addView(emptyPage);
    const AppStrings& strings = texts();
    const KXStyle* s = style();

    emptyImagesLabel = new KXLabel(strings.panels.thumbnailsEmpty.imagesLabel, emptyPage);
    emptyImagesLabel->setFont(s->fonts[3]);
    emptyInfoLabel = new KXLabel(strings.panels.thumbnailsEmpty.infoLabel, emptyPage);
    emptyInfoLabel->setTextColor(s->colors[17]);
    emptyDropBox = new DropGroupBox;
    emptyDropHost = new KXWidgetView(emptyDropBox, emptyPage);
    dropIcon = new KXImageView(emptyPage);
    dropIcon->setPixmap(QPixmap(QStringLiteral(":/Icons/dropImage.png")));
    dropIcon->minimumSize = dropIcon->fixedSize = dropIcon->maximumSize = QSizeF(24, 24);
    dropLabel = new KXLabel(strings.panels.thumbnailsEmpty.dropLabel, emptyPage);
    dropLabel->setTextColor(s->colors[17]);
    browseButton = new KXButton(strings.panels.thumbnailsEmpty.browseButton, KXButton::Primary, emptyPage);

    // The icon, the label and the button lie above the drop area, and the captions beside it: a drop on any of
    // them is meant for the drop area as well.
    emptyDropBox->takeDropsFor(emptyPage->backingWidget);

    connect(browseButton, &KXButton::clicked, this, &ThumbnailsWidget::browseAndAddImage);
    connect(emptyDropBox, &DropGroupBox::urlsDropped, this, &ThumbnailsWidget::onUrlsDropped);
    connect(emptyDropBox, &DropGroupBox::dropFailedWithBadName, this, &ThumbnailsWidget::onDropFailed);
}

// Called to start the catalogue; until then the strip may show the head rows from
// showCatalogueHead. The flag is set first, so that a head reported from now on is ignored and
// files added from now on go straight to the catalogue.
void ThumbnailsWidget::initialize() {
    initialized = true;
    if (AssetDatabaseService* assets = catalogue()) {
        // The head is corrected before the load announces its photographs: onAssetAdded matches
        // announcements against headAssets one after another, and a wrong entry would stop the
        // matching there and leave the rows behind it to be added twice.
        confirmHeadRows(assets->getAssets());
        assets->initializeAndLoad();
        // What the user asked of the cells shown before the catalogue had started, in the order asked.
        if (std::exchange(clearWhenStarted, false))
            assets->removeAllAssets();
        else if (!removeWhenStarted.isEmpty())
            assets->removeAssets(removeWhenStarted);
        // A Clear all takes precedence over single removals, so after it the ids collected here
        // are dropped unused.
        removeWhenStarted.clear();
        // Comes after the removals on purpose. An accepted Clear all empties earlyUrls at the
        // click, so files still here after one were asked for later and must not be cleared with
        // the rest.
        if (!earlyUrls.isEmpty())
            assets->addUrls(std::exchange(earlyUrls, {}));
    }
    flushPendingRows();
    updateViewState();
}

// Fills the strip before the catalogue has started. It does nothing once initialize() has run or
// when rows exist already, since the head rows must be the first in the strip, in the order of
// headAssets. An empty list adds no rows and leaves the empty page showing.
void ThumbnailsWidget::showCatalogueHead(const QList<AssetData>& firstAssets) {
    if (initialized || thumbnailModel->rowCount() > 0 || !pendingRows.isEmpty())
        return;
    for (const AssetData& asset : firstAssets) {
        ThumbnailData row;
        row.assetId = asset.id;
        row.path = asset.path;
        row.fileName = QFileInfo(asset.path).fileName();
        // Nothing has been learnt about the file yet; if it proves missing, onAssetAdded marks the
        // row as failed when the photograph is announced.
        row.status = qint32(ThumbnailStatus::Loading);
        pendingRows.append(row);
    }
    headAssets = firstAssets;
    flushPendingRows();
    updateViewState();
}

// Keeps the leading head rows that agree with the catalogue in id, path and position, and
// withdraws the rest. With a head of A, B, C and a catalogue of A, B, D, confirmed ends at 2: C is
// withdrawn, headAssets shrinks to A and B, and D gets a row of its own when announced. Comparing
// by position keeps the strip in the catalogue's order.
void ThumbnailsWidget::confirmHeadRows(const QList<AssetData>& catalogued) {
    qsizetype confirmed = 0;
    while (confirmed < headAssets.size() && confirmed < catalogued.size() &&
           catalogued.at(confirmed).id == headAssets.at(confirmed).id &&
           catalogued.at(confirmed).path == headAssets.at(confirmed).path)
        ++confirmed;
    if (confirmed == headAssets.size())
        return;
    // The whole file gave other photographs than its first bytes did: the cells that are not the catalogue's go.
    QList<QString> withdrawn;
    for (qsizetype i = confirmed; i < headAssets.size(); ++i)
        withdrawn.append(headAssets.at(i).id);
    headAssets.resize(confirmed);
    // A removal asked of a withdrawn cell is dropped along with the cell.
    removeWhenStarted.removeIf([&withdrawn](const QString& id) { return withdrawn.contains(id); });
    // Takes the same path as a removal announced by the catalogue, so a withdrawn photograph that
    // is current also loses its selection and is reported by currentImageRemoved.
    onAssetsRemoved(withdrawn);
}

void ThumbnailsWidget::addToCatalogue(const QList<QUrl>& urls) {
    if (!initialized) {
        earlyUrls.append(urls);
        return;
    }
    if (AssetDatabaseService* assets = catalogue())
        assets->addUrls(urls);
    // Photographs announced during the call are already in pendingRows and are shown at once;
    // those announced later come with the posted flush.
    flushPendingRows();
}

// Places the views of both pages whichever is showing, so a switch of page finds them in position.
void ThumbnailsWidget::layoutSubviews() {
    KXView::layoutSubviews();
    pageView->setFrame(QRectF(rect()));
    const double W = width();
    const double H = height();

    imagesLabel->setFrame(QRectF(11, 0, 200, 50));
    const QSizeF add = addButton->getEffectiveOptimalSize();
    const QSizeF clear = clearAllButton->getEffectiveOptimalSize();
    // Centred in the 50 high caption row, so a button 30 high starts at 10. With a width of 800,
    // an add button 80 wide starts at 709; a clear button 90 wide then starts at 611 and ends at
    // 701, 8 short of it.
    addButton->setFrame(QRectF(W - add.width() - 11, (50 - add.height()) * 0.5, add.width(), add.height()));
    clearAllButton->setFrame(
        QRectF(W - add.width() - 11 - clear.width() - 8, (50 - clear.height()) * 0.5, clear.width(), clear.height()));
    // The 128 is ThumbnailDelegate::cellHeight written out, so the two must be changed together.
    // The indicators take their height from this frame.
    listHost->setFrame(QRectF(0, 50, W, 128));
    const double b = AppConfig::shared()->scrollButtonWidth;
    const QRectF host = listHost->frame;
    leftIndicator->setFrame(QRectF(host.x(), host.y(), b, host.height()));
    rightIndicator->setFrame(QRectF(host.x() + host.width() - b, host.y(), b + 1, host.height()));
    // The indicators overlap both ends of the list, so they are raised above it to stay visible
    // and receive the clicks made on them.
    leftIndicator->backingWidget->raise();
    rightIndicator->backingWidget->raise();
    updateIndicatorVisibility();

    emptyImagesLabel->setFrame(QRectF(11, 8, W - 22, 24));
    emptyInfoLabel->setFrame(QRectF(11, emptyImagesLabel->frame.bottom(), W - 22, 24));
    const int top = int(emptyInfoLabel->frame.bottom() + 4);
    emptyDropHost->setFrame(QRectF(0, top, W, H - top));

    const double hy = emptyDropHost->frame.y();
    const double hh = emptyDropHost->frame.height();
    const QSizeF icon = dropIcon->getEffectiveOptimalSize();
    const QSizeF label = dropLabel->getEffectiveOptimalSize();
    const QSizeF button = browseButton->getEffectiveOptimalSize();
    // Centres a block made of the label's row, a gap of 12 and the button. In a drop area 100
    // high, a label of 20 and a button of 30 make 62, so the block starts 19 below the area's top.
    const double blockTop = (hh - (12 + label.height() + button.height())) * 0.5 + hy;
    const double rowX = (W - (icon.width() + 8 + label.width())) * 0.5;
    dropIcon->setFrame(QRectF(rowX, blockTop + (label.height() - icon.height()) * 0.5, icon.width(), icon.height()));
    dropLabel->setFrame(QRectF(rowX + icon.width() + 8, blockTop, label.width(), label.height()));
    browseButton->setFrame(
        QRectF((W - button.width()) * 0.5, blockTop + 12 + label.height(), button.width(), button.height()));
    dropIcon->backingWidget->raise();
    dropLabel->backingWidget->raise();
    browseButton->backingWidget->raise();
    // Done last, when the list has its new size: a wider strip can bring further rows into view
    // without any scrolling.
    updateRowsOnView();
}

// Gathers any number of requests into one update on the next turn of the event loop, so removing
// or adding many photographs does not switch pages or signal the export state for each.
void ThumbnailsWidget::postViewStateUpdate() {
    if (viewStatePosted)
        return;
    viewStatePosted = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a request made while it runs is posted again and not
        // lost.
        viewStatePosted = false;
        updateViewState();
    });
}

// Gathers announcements in the same way: a thousand made in one turn become one insertion into the
// model.
void ThumbnailsWidget::postRowsFlush() {
    if (rowsFlushPosted)
        return;
    rowsFlushPosted = true;
    QTimer::singleShot(0, this, [this] {
        // Must be cleared before the code below, which may call postRowsFlush again; with the flag
        // still set that call would return at once and the rows would stay waiting.
        rowsFlushPosted = false;
        // The rows' index grows in a turn of its own, the rows come in the next; ahead of need, since rows are
        // also added at once when a thumbnail arrives for one of them.
        constexpr qsizetype rowsAhead = 8192;
        // A true result costs another turn before the rows are inserted; rows announced meanwhile
        // join them. With 300 rows waiting, room is asked for 8492.
        if (thumbnailModel->makeRoomFor(pendingRows.size() + rowsAhead))
            postRowsFlush();
        else
            flushPendingRows();
    });
}

// Methods that look up or remove rows by id call this first, because a thumbnail, failure or
// removal can arrive before the posted flush has put its row into the model.
void ThumbnailsWidget::flushPendingRows() {
    if (pendingRows.isEmpty())
        return;
    // The waiting list is emptied before the model is called, since the insertion sets off signals
    // whose handlers can lead back here and would add the same rows again.
    thumbnailModel->addThumbnails(std::exchange(pendingRows, {}));
    // The insertion has made the strip forget the range it last told, so the rows on view are
    // reported afresh and new ones among them get their thumbnails requested.
    updateRowsOnView();
}

void ThumbnailsWidget::updateRowsOnView() {
    if (!listView || !thumbnailModel)
        return;
    const auto [first, last] = listView->rowsOnView();
    tellRowsOnView(first, last);
}

// Passes the range to the model, which answers with the ids whose thumbnails are wanted, and
// requests those. A range already told is skipped, so scrolling by a few pixels within the same
// cells costs nothing here.
void ThumbnailsWidget::tellRowsOnView(int first, int last) {
    if (toldRowsOnView == std::pair(first, last))
        return;
    const QList<QString> wanted = thumbnailModel->setRowsOnView(first, last);
    // Remembered after the model has been called: a dataChanged sent during that call resets the
    // memory, and a range stored before it would be lost.
    toldRowsOnView = std::pair(first, last);
    if (AssetDatabaseService* assets = catalogue())
        assets->requestThumbnails(wanted);
}

void ThumbnailsWidget::updateViewState() {
    // Waiting rows go in first, so that the page is chosen by the full count and the empty page
    // does not show while rows are still due.
    flushPendingRows();
    pageView->setCurrentIndex(thumbnailModel->rowCount() == 0 ? 1 : 0);
    emitExportState();
    updateIndicatorVisibility();
}

void ThumbnailsWidget::emitExportState() {
    const bool enableSingle = listView->selectionModel() && listView->selectionModel()->hasSelection();
    emit updateExportState(enableSingle, thumbnailModel->rowCount() > 0);
}

void ThumbnailsWidget::updateImageExportState() {
    emitExportState();
}

// Each arrow is active while there is something left to scroll to on its side. For a range of 0 to
// 400, value 0 leaves the right one alone active and 200 activates both; when all cells fit, the
// range is empty and both are off.
void ThumbnailsWidget::updateIndicatorVisibility() {
    if (!listView || !leftIndicator || !rightIndicator)
        return;
    const QScrollBar* bar = listView->horizontalScrollBar();
    if (bar->minimum() < bar->maximum()) {
        leftIndicator->setActive(bar->value() > bar->minimum());
        rightIndicator->setActive(bar->value() < bar->maximum());
    } else {
        leftIndicator->setActive(false);
        rightIndicator->setActive(false);
    }
}

// The scroll bar limits the value to its range, so no check is needed here: from 100, a step of
// -160 stops at the minimum.
void ThumbnailsWidget::scrollBy(int delta) {
    QScrollBar* bar = listView->horizontalScrollBar();
    bar->setValue(bar->value() + delta);
}

// Dialogs are placed over the whole window instead of the strip; without a backing widget they get
// no parent.
QWidget* ThumbnailsWidget::dialogParent() const {
    return backingWidget ? backingWidget->window() : nullptr;
}

// An invalid index gives a default ThumbnailData; selectIndex and deleteIndex test for an empty id
// before turning to the catalogue.
QString ThumbnailsWidget::assetIdAt(const QModelIndex& index) const {
    return index.data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>().assetId;
}

// --- catalogue signals -----------------------------------------------------------------------------------------

void ThumbnailsWidget::onAssetAdded(const AssetData& assetData, bool isUserInitiated) {
    // A photograph of the head the strip shows already: only what the announcement found out of its file is new.
    if (headAnnounced < headAssets.size() && !isUserInitiated && assetData.id == headAssets.at(headAnnounced).id) {
        // Counts how many head rows have been announced, in order. With a head of A and B, their
        // announcements move it to 1 and 2; a following C finds it at the end of headAssets and
        // gets a new row.
        ++headAnnounced;
        if (assetData.missing == 1)
            thumbnailModel->onThumbnailFailed(assetData.id);
        return;
    }
    ThumbnailData row;
    row.assetId = assetData.id;
    row.path = assetData.path;
    row.fileName = QFileInfo(assetData.path).fileName();
    row.status = qint32(assetData.missing == 1 ? ThumbnailStatus::Failed : ThumbnailStatus::Loading);
    pendingRows.append(row);
    postRowsFlush();
    postViewStateUpdate();
    // Each file added by the user replaces the one before, so of three added together the last is
    // opened, once its thumbnail arrives in onAssetUpdated.
    if (isUserInitiated)
        pendingSelectionId = assetData.id;
}

void ThumbnailsWidget::onAssetUpdated(const QString& assetId, const QPixmap& pixmap) {
    flushPendingRows();
    thumbnailModel->onThumbnailReady(assetId, pixmap);
    if (pendingSelectionId.isEmpty() || pendingSelectionId != assetId)
        return;
    // The photograph may have left the strip before its thumbnail came, in which case rowOf is
    // negative and nothing is opened.
    if (const int row = thumbnailModel->rowOf(assetId); row >= 0) {
        const QModelIndex index = thumbnailModel->index(row, 0);
        listView->scrollTo(index, QAbstractItemView::PositionAtCenter);
        // The current photograph is held twice, in the list's selection and in the model, and both
        // must change together: emitExportState reads the first and the removal handlers read the
        // second.
        listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        thumbnailModel->setCurrentIndex(index);
        loadSelectedItem(index);
    }
    // Cleared even when no row was found, so that a later refresh of the same thumbnail does not
    // scroll the strip and open the picture again.
    pendingSelectionId.clear();
}

void ThumbnailsWidget::onAssetRemoved(const QString& assetId) {
    onAssetsRemoved({assetId});
}

void ThumbnailsWidget::onThumbnailFailed(const QString& assetId) {
    flushPendingRows();
    thumbnailModel->onThumbnailFailed(assetId);
}

void ThumbnailsWidget::onAssetsRemoved(const QList<QString>& assetIds) {
    flushPendingRows();
    // Settled before the removal, while the index still points at the photograph; afterwards its
    // row may be gone or belong to another.
    const QModelIndex current = thumbnailModel->currentIndex();
    const bool currentGoes = current.isValid() && assetIds.contains(assetIdAt(current));
    if (assetIds.size() == 1)
        thumbnailModel->removeThumbnail(assetIds.first());
    else
        thumbnailModel->removeThumbnails(assetIds);
    if (currentGoes) {
        listView->selectionModel()->clear();
        thumbnailModel->setCurrentIndex(QModelIndex());
        emit currentImageRemoved();
    }
    postViewStateUpdate();
}

void ThumbnailsWidget::onAllAssetsCleared() {
    // Rows still waiting are put in so that they are cleared with the others; left in pendingRows,
    // they would turn up in the emptied strip on the next flush.
    flushPendingRows();
    const bool hadCurrent = thumbnailModel->currentIndex().isValid();
    thumbnailModel->clear();
    listView->releaseLayout();
    listView->selectionModel()->clear();
    thumbnailModel->setCurrentIndex(QModelIndex());
    if (hadCurrent)
        emit currentImageRemoved();
    postViewStateUpdate();
}

// Reports files that could not be added and photographs that failed to load in one dialog, then
// has the failed ones removed. With two files not added and one failed, the dialog lists three and
// one id goes to the catalogue. While missing files are waiting for their warning, nothing is
// reported and notAddedFiles keeps its entries.
void ThumbnailsWidget::onBatchCompleted(const QUuid&, const QList<AssetData>&, const QList<AssetData>& failedAssets) {
    flushPendingRows();
    // The files the catalogue could not name are told with the batch's failures, in one report.
    if (!missingAssets.isEmpty())
        return;
    QList<FileFailureDialog::File> files = std::exchange(notAddedFiles, {});
    if (failedAssets.isEmpty()) {
        if (!files.isEmpty())
            reportFiles(texts().common.error, files);
        return;
    }
    // A failed asset may have left the strip since its load ended (removed by the user, or as a file missing
    // at start-up): it needs neither a word nor a removal.
    QList<AssetData> stillShown;
    for (const AssetData& asset : failedAssets)
        if (thumbnailModel->contains(asset.id))
            stillShown.append(asset);
    if (stillShown.isEmpty() && files.isEmpty())
        return;

    // Each file by its name and why: they leave the strip once the user has read which they are.
    for (const AssetData& asset : std::as_const(stillShown))
        files.append(
            {QFileInfo(asset.path).fileName(), catalogue() ? catalogue()->failureReason(asset.id) : QString()});
    // The widget and the catalogue may both be gone when the dialog closes, so each is tested
    // again before the removal.
    QPointer<ThumbnailsWidget> self(this);
    reportFiles(texts().common.error, files);
    if (!self || !catalogue())
        return;
    QList<QString> failedIds;
    for (const AssetData& asset : std::as_const(stillShown))
        failedIds.append(asset.id);
    // The cells are not taken out here; they go when the catalogue announces the removal.
    catalogue()->removeAssets(failedIds);
}

void ThumbnailsWidget::onAssetsNotFound(const QList<AssetData>& missing) {
    flushPendingRows();
    if (missing.isEmpty())
        return;
    // Kept at once, so that batch failures are held back from now on; the warning itself waits until the
    // catalogue's call has returned, instead of running a dialog's event loop inside it.
    const bool warningPending = !missingAssets.isEmpty();
    missingAssets.append(missing);
    // Further reports that arrive before the warning opens join the same list and are covered by
    // this one timer.
    if (!warningPending)
        QTimer::singleShot(0, this, &ThumbnailsWidget::showMissingFilesWarning);
}

// missingAssets stays filled while the dialog is open, which keeps onBatchCompleted and
// reportNotAddedUnlessABatchRuns from opening another on top of it.
void ThumbnailsWidget::showMissingFilesWarning() {
    QList<FileFailureDialog::File> files;
    for (const AssetData& asset : std::as_const(missingAssets))
        files.append({asset.path, texts().misc.fileNoLongerThere});
    QPointer<ThumbnailsWidget> self(this);
    reportFiles(texts().common.warning, files);
    if (self)
        removeMissingAssets();
}

void ThumbnailsWidget::removeMissingAssets() {
    // Emptied before the catalogue is called, which ends the holding back of other reports.
    const QList<AssetData> missing = std::exchange(missingAssets, {});
    if (!catalogue())
        return;
    QList<QString> missingIds;
    for (const AssetData& asset : missing)
        missingIds.append(asset.id);
    catalogue()->removeAssets(missingIds);
}

// --- user actions ----------------------------------------------------------------------------------------------

void ThumbnailsWidget::loadSelectedItem(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const ThumbnailData data = index.data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
    emit loadImage(data.path, data.thumbnail);
    // Reads the list's selection, so callers set the selection before they call this method.
    emitExportState();
}

void ThumbnailsWidget::selectIndex(const QModelIndex& index) {
    // The user's choice: the photograph last added is no longer to be opened when its thumbnail arrives.
    pendingSelectionId.clear();
    // The file may have changed since its thumbnail was made.
    if (const QString assetId = assetIdAt(index); !assetId.isEmpty() && catalogue())
        catalogue()->refreshThumbnail(assetId);
    listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    thumbnailModel->setCurrentIndex(index);
    loadSelectedItem(index);
}

// Sends the request alone; the row leaves when the catalogue's removal signal reaches
// onAssetsRemoved.
void ThumbnailsWidget::deleteIndex(const QModelIndex& index) {
    const QString assetId = assetIdAt(index);
    if (assetId.isEmpty() || !catalogue())
        return;
    // A cell of the head, shown before the catalogue has started: it goes once the catalogue has.
    if (!initialized) {
        // The cell stays on view until the catalogue starts, so its close square can be clicked
        // again; the id is kept once.
        if (!removeWhenStarted.contains(assetId))
            removeWhenStarted.append(assetId);
        return;
    }
    catalogue()->removeAsset(assetId);
}

void ThumbnailsWidget::onThumbnailClicked(const QModelIndex& index, QMouseEvent* event) {
    auto* delegate = qobject_cast<ThumbnailDelegate*>(listView->itemDelegate());
    if (!delegate)
        return;
    // The rectangle is what the delegate needs to work out where the close square of this cell
    // lies; the other fields keep their defaults.
    QStyleOptionViewItem option;
    option.rect = listView->visualRect(index);
    delegate->processClickEvent(index, event, option);
}

// Replaces the file dialog for all widgets of this class; passing an empty chooser brings Qt's
// dialog back.
void ThumbnailsWidget::setFileChooser(FileChooser chooser) {
    fileChooser() = std::move(chooser);
}

void ThumbnailsWidget::browseAndAddImage() {
    QStringList patterns;
    for (const QString& extension : supportedExtensions())
        patterns.append(QStringLiteral("*.") + extension);
    const AppStrings& strings = texts();
    // With the extensions jpg and png and a label reading Images, this gives "Images (*.jpg
    // *.png)", the form Qt's file dialog expects.
    const QString filter =
        QStringLiteral("%1 (%2)").arg(strings.panels.thumbnails.imagesLabel, patterns.join(QLatin1Char(' ')));
    const QString caption = strings.panels.thumbnailsEmpty.selectImages;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QPointer<ThumbnailsWidget> self(this);
    const QStringList files = fileChooser() ? fileChooser()(backingWidget, caption, folder, filter)
                                            : QFileDialog::getOpenFileNames(backingWidget, caption, folder, filter);
    // A cancelled dialog gives an empty list and changes nothing.
    if (!self || files.isEmpty() || !catalogue())
        return;
    QList<QUrl> urls;
    for (const QString& path : files)
        urls.append(QUrl::fromLocalFile(path));
    addToCatalogue(urls);
}

void ThumbnailsWidget::onClearAllClicked() {
    if (thumbnailModel->rowCount() == 0)
        return;
    const AppStrings& strings = texts();
    bool accepted = false;
    QPointer<ThumbnailsWidget> self(this);
    {
        // The dialog lives in a block of its own, so it is destroyed before the catalogue is asked
        // to clear.
        ConfirmationDialog dialog;
        dialog.setInfo(strings.dialog.confirmation.clearAll.title, strings.dialog.confirmation.clearAll.body);
        accepted = dialog.present(dialogParent(), strings.dialog.confirmation.title);
    }
    if (!self || !accepted || !catalogue())
        return;
    // The cells of the head, shown before the catalogue has started (the dialog may have seen it start): the whole
    // catalogue goes once it has, with the files asked for so far.
    if (!initialized) {
        clearWhenStarted = true;
        earlyUrls.clear();
        return;
    }
    catalogue()->removeAllAssets();
}

void ThumbnailsWidget::onUrlsDropped(const QList<QUrl>& urls) {
    addToCatalogue(urls);
}

// No file name could be read from the drop, so the report shows a fixed name and reason from the
// texts in place of a path.
void ThumbnailsWidget::onDropFailed() {
    const AppStrings& strings = texts();
    reportFiles(strings.common.error, {{strings.misc.unreadableDrop.name, strings.misc.unreadableDrop.reason}});
}
