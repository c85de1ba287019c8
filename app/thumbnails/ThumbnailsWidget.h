#pragma once

#include "AssetData.h"
#include "FileFailureDialog.h"
#include "KXView.h"
#include "ThumbnailData.h"

#include <QList>
#include <QModelIndex>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class DropGroupBox;
class KXButton;
class KXImageView;
class KXLabel;
class KXPageView;
class KXScrollIndicator;
class KXWidgetView;
class PannableListView;
class QMouseEvent;
class ThumbnailModel;

// The strip under the split view: the catalogued images as a horizontal row of cells, or, while there are none,
// a page that invites the user to drop files or browse for them. The strip never edits the catalogue's records:
// it asks the catalogue to add, remove or clear, and mirrors the catalogue's signals into its model.
class ThumbnailsWidget : public KXView {
    Q_OBJECT

public:
    explicit ThumbnailsWidget(KXView* parent = nullptr);

    // Starts the catalogue; called once by the main window after it was first shown.
    void initialize();
    // Announces the export state now.
    void updateImageExportState();

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    // Asks the user for image files, as QFileDialog::getOpenFileNames does; tests answer in its place.
    using FileChooser = std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder,
                                                  const QString& filter)>;
    // An empty function restores the file dialog.
    static void setFileChooser(FileChooser chooser);

    void loadSelectedItem(const QModelIndex& index);
    void removeMissingAssets();
    void setupPopulatedView();
    void setupEmptyView();

    // The rows shown by the list; the export panel reads them.
    ThumbnailModel* thumbnailModel = nullptr;

    KXPageView* pageView = nullptr;
    KXView* populatedPage = nullptr;
    PannableListView* listView = nullptr;
    DropGroupBox* listDropBox = nullptr;
    KXWidgetView* listHost = nullptr;
    KXButton* addButton = nullptr;
    KXButton* clearAllButton = nullptr;
    KXLabel* imagesLabel = nullptr;
    KXScrollIndicator* leftIndicator = nullptr;
    KXScrollIndicator* rightIndicator = nullptr;
    KXView* emptyPage = nullptr;
    KXLabel* emptyImagesLabel = nullptr;
    KXLabel* emptyInfoLabel = nullptr;
    DropGroupBox* emptyDropBox = nullptr;
    KXWidgetView* emptyDropHost = nullptr;
    KXImageView* dropIcon = nullptr;
    KXLabel* dropLabel = nullptr;
    KXButton* browseButton = nullptr;

signals:
    void loadImage(const QString& filePath, const QPixmap& placeholder);
    void updateExportState(bool enableSingle, bool enableAll);
    void currentImageRemoved();

public slots:
    void browseAndAddImage();
    void onThumbnailClicked(const QModelIndex& index, QMouseEvent* event);
    void onClearAllClicked();
    void onUrlsDropped(const QList<QUrl>& urls);
    void onDropFailed();
    void onAssetAdded(const AssetData& assetData, bool isUserInitiated);
    void onAssetUpdated(const QString& assetId, const QPixmap& pixmap);
    void onAssetRemoved(const QString& assetId);
    void onAssetsRemoved(const QList<QString>& assetIds);
    void onAllAssetsCleared();
    void onThumbnailFailed(const QString& assetId);
    void onBatchCompleted(const QUuid& batchId, const QList<AssetData>& successfulAssets,
                          const QList<AssetData>& failedAssets);
    void onAssetsNotFound(const QList<AssetData>& missingAssets);
    void updateIndicatorVisibility();
    void updateViewState();

private:
    // Shows the first photographs of database.json, read while the rest of it is: the cells on view are there
    // before the catalogue has been read and started.
    void showCatalogueHead(const QList<AssetData>& firstAssets);
    // Keeps the cells of the head the catalogue begins with, and takes out the others (a damaged or changed file).
    void confirmHeadRows(const QList<AssetData>& catalogued);
    // Adds the rows that wait in a later turn of the event loop.
    void postRowsFlush();
    // Puts the rows announced since the last time into the model, in one insertion.
    void flushPendingRows();
    // Hands the files to the catalogue, or keeps them until it has started.
    void addToCatalogue(const QList<QUrl>& urls);
    // Tells the model which rows are on view, and the catalogue which of their thumbnails to read.
    void updateRowsOnView();
    // The same for rows already worked out; nothing when the model was last told these rows and neither its rows nor
    // their thumbnails have changed since, for then it would ask for what it asked for before.
    void tellRowsOnView(int first, int last);
    void selectIndex(const QModelIndex& index);
    void deleteIndex(const QModelIndex& index);
    void scrollBy(int delta);
    // Runs updateViewState once after the current burst of catalogue signals.
    void postViewStateUpdate();
    void showMissingFilesWarning();
    // The files the catalogue could not name, reported now unless a batch is still loading.
    void reportNotAddedUnlessABatchRuns();
    // The general failure text, then each file and why, in a list that scrolls when long.
    void reportFiles(const QString& title, const QList<FileFailureDialog::File>& files);
    void emitExportState();
    QString assetIdAt(const QModelIndex& index) const;
    QWidget* dialogParent() const;

    // The catalogue's report of files missing at start-up, kept while the warning about them is pending or open.
    QList<AssetData> missingAssets;
    // Files the catalogue could not name, waiting to be told with the next batch's failures.
    QList<FileFailureDialog::File> notAddedFiles;
    // Files dropped or chosen before the catalogue was started (the window is up while the catalogue is read): handed
    // to it once it has started, so that they come after the catalogue, as they will stand in it.
    QList<QUrl> earlyUrls;
    bool initialized = false;
    // The photographs of the head's cells, in order, and how many of them the catalogue's start-up has announced.
    QList<AssetData> headAssets;
    qsizetype headAnnounced = 0;
    // Asked for on the head's cells before the catalogue had started: done once it has.
    bool clearWhenStarted = false;
    QList<QString> removeWhenStarted;
    // The last asset the user added: its thumbnail's arrival selects it.
    QString pendingSelectionId;
    bool viewStatePosted = false;
    // Rows announced and not yet in the model: a start-up of 100,000 goes in as a few insertions, not 100,000.
    QList<ThumbnailData> pendingRows;
    bool rowsFlushPosted = false;
    // The rows on view the model was last told; forgotten when its rows or their thumbnails change.
    std::optional<std::pair<int, int>> toldRowsOnView;
};
