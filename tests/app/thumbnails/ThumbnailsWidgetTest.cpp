#include "ThumbnailsWidget.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "DropGroupBox.h"
#include "FileFailureDialog.h"
#include "FolderWalk.h"
#include "Global.h"
#include "KXButton.h"
#include "KXDialogContentView.h"
#include "KXImageView.h"
#include "KXLabel.h"
#include "KXPageView.h"
#include "KXScrollIndicator.h"
#include "KXWidgetView.h"
#include "MiscServices.h"
#include "PannableListView.h"
#include "ThumbnailData.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailModel.h"
#include "ThumbnailTask.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

void runPosted() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Counts the saves of database.json: each one puts a whole new file under the name.
class SaveCounter {
public:
    SaveCounter()
        : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(descriptor, QFile::encodeName(MiscServices::vistrelLocation(VT_Config)).constData(),
                          IN_MOVED_TO | IN_CREATE);
    }
    ~SaveCounter() { ::close(descriptor); }
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
    bool watching() const { return descriptor >= 0; }
    // The saves since the last call.
    int take() {
        int saves = 0;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                saves += event->len > 0 && qstrcmp(event->name, "database.json") == 0;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return saves;
    }

private:
    int descriptor;
};

ThumbnailData rowData(const ThumbnailModel* model, int row) {
    return model->index(row, 0).data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
}

// The strip in a window of its own, over a fresh catalogue.
class StripFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Global* global = Global::shared();
        if (!global->settingsService)
            global->initialize();
        startCatalogue({});
    }

    void TearDown() override {
        ThumbnailsWidget::setFileChooser({});
        host.reset();
        delete Global::shared()->assetDatabaseService;
        Global::shared()->assetDatabaseService = nullptr;
    }

    // A catalogue that starts with the given database entries (and the bytes after them); the strip is built over it.
    void startCatalogue(const QJsonArray& assets, const QByteArray& trailing = {}) {
        host.reset();
        Global* global = Global::shared();
        delete global->assetDatabaseService;
        global->assetDatabaseService = nullptr;
        QDir(MiscServices::vistrelLocation(VT_ImageThumbnails)).removeRecursively();
        const QString database = QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json");
        QFile::remove(database);
        if (!assets.isEmpty()) {
            QFile file(database);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject{{"version", 1}, {"assets", assets}}).toJson() + trailing);
        }
        global->assetDatabaseService = new AssetDatabaseService;

        host = std::make_unique<QWidget>();
        host->resize(892, 180);
        strip = new ThumbnailsWidget;
        strip->addToQWidget(host.get());
        strip->setFrame(QRectF(0, 0, 892, 180));
        host->show();
        runPosted();
    }

    AssetDatabaseService* catalogue() { return Global::shared()->assetDatabaseService; }
    ThumbnailModel* model() { return strip->thumbnailModel; }

    QString makeImage(const QString& name, QColor colour = QColor(40, 120, 200)) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(96, 64, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    static QJsonObject entry(const QString& path) {
        return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"path", path}, {"lastModified", ""}};
    }

    // Adds the files as a drop would and waits for their batch.
    void addAndWait(const QStringList& paths) {
        QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        strip->onUrlsDropped(urls);
        ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, 20000));
        runPosted();
    }

    // Drags the data onto the widget and drops it there, then waits for the catalogue's batch.
    bool dropAndWait(QWidget* target, const QMimeData& mime) {
        QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        const bool completedBatch = waitUntil([&] { return !completed.isEmpty(); }, 20000);
        runPosted();
        return completedBatch;
    }

    void clickList(QPoint pos) {
        QTest::mouseClick(strip->listView->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
        runPosted();
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    ThumbnailsWidget* strip = nullptr;
    DialogResponder responder;
};

} // namespace

TEST_F(StripFixture, EmptyStartShowsTheEmptyPageAndDisablesExport) {
    QSignalSpy exportState(strip, &ThumbnailsWidget::updateExportState);
    EXPECT_EQ(strip->pageView->currentIndex(), 0); // before the catalogue starts
    EXPECT_EQ(strip->calculateOptimalSize(), QSizeF(800, 215));
    strip->initialize();
    runPosted();
    EXPECT_EQ(strip->pageView->currentIndex(), 1);
    EXPECT_TRUE(strip->emptyPage->backingWidget->isVisible());
    EXPECT_FALSE(strip->populatedPage->backingWidget->isVisible());
    ASSERT_FALSE(exportState.isEmpty());
    for (const QList<QVariant>& call : exportState) {
        EXPECT_FALSE(call.at(0).toBool());
        EXPECT_FALSE(call.at(1).toBool());
    }
    EXPECT_TRUE(responder.presented.isEmpty());
}

TEST_F(StripFixture, OfThreeAddedFilesOnlyTheThirdIsSelectedAndAnnounced) {
    strip->initialize();
    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    QSignalSpy exportState(strip, &ThumbnailsWidget::updateExportState);
    const QStringList paths = {makeImage("one.png"), makeImage("two.png"), makeImage("three.png")};
    addAndWait(paths);
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));

    ASSERT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(strip->pageView->currentIndex(), 0);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), paths.at(2));
    EXPECT_FALSE(announced.at(0).at(1).value<QPixmap>().isNull());
    EXPECT_EQ(model()->currentIndex().row(), 2);
    const QModelIndexList selected = strip->listView->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).row(), 2);
    for (int row : {0, 1})
        EXPECT_FALSE(model()->index(row, 0).data(ThumbnailModel::IsCurrentRole).toBool());
    ASSERT_FALSE(exportState.isEmpty());
    EXPECT_TRUE(exportState.last().at(0).toBool());
    EXPECT_TRUE(exportState.last().at(1).toBool());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(rowData(model(), row).status, qint32(ThumbnailStatus::Ready));
}

TEST_F(StripFixture, DropsOfUrlsAddFilesAndABadDropIsReported) {
    strip->initialize();
    runPosted();
    makeImage("folder/a.png");
    makeImage("folder/deeper/b.jpg");
    QFile::copy(dir.filePath("folder/a.png"), dir.filePath("folder/notes.txt"));

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.filePath("folder"))});
    ASSERT_TRUE(dropAndWait(strip->emptyDropBox, folder));
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(strip->pageView->currentIndex(), 0);

    // Text is refused over the list's drop area as well.
    QMimeData text;
    text.setText(dir.filePath("folder/a.png"));
    QDragEnterEvent textEnter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    textEnter.ignore();
    QCoreApplication::sendEvent(strip->listDropBox, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());

    // A drop from which no URL can be taken.
    emit strip->listDropBox->dropFailedWithBadName();
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented.at(0).className, "FileFailureDialog");
    EXPECT_EQ(responder.presented.at(0).windowTitle, "Error");
    EXPECT_EQ(responder.presented.at(0).heading, "Error");
    EXPECT_EQ(responder.presented.at(0).body, "One or more files can not be opened");
    EXPECT_EQ(responder.presented.at(0).parent, host.get());
    EXPECT_EQ(model()->rowCount(), 2);
}

// Qt hands a drag to the widget under the pointer or, when that one takes no drops, to its nearest ancestor that
// does; the drag goes no further when that widget refuses it.
QWidget* dropTargetAt(QWidget* underPointer) {
    QWidget* widget = underPointer;
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget && widget->acceptDrops() ? widget : nullptr;
}

TEST_F(StripFixture, DropsOnTheListOrTheWordsOverTheDropAreaReachIt) {
    strip->initialize();
    runPosted();
    const QString image = makeImage("a.png");
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(image)});

    // The empty page: the icon, the label and the button lie above the drop area.
    for (KXView* view : {static_cast<KXView*>(strip->dropIcon), static_cast<KXView*>(strip->dropLabel),
                         static_cast<KXView*>(strip->browseButton), static_cast<KXView*>(strip->emptyInfoLabel)}) {
        QWidget* target = dropTargetAt(view->backingWidget);
        ASSERT_NE(target, nullptr);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(strip->emptyDropBox->isDragOver());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        EXPECT_FALSE(strip->emptyDropBox->isDragOver());
    }
    ASSERT_TRUE(dropAndWait(dropTargetAt(strip->dropLabel->backingWidget), file));
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(strip->pageView->currentIndex(), 0);

    // The populated page: the list covers its drop area and must leave drops to it.
    EXPECT_EQ(dropTargetAt(strip->listView->viewport()), strip->listDropBox);
    EXPECT_EQ(dropTargetAt(strip->listView), strip->listDropBox);
}

// The warning about files missing at start-up comes after the catalogue's call has returned, not inside it; when
// it has closed, the missing files leave the catalogue and the strip.
TEST_F(StripFixture, StartUpWarningAboutMissingFilesIsQueuedThenTheyAreRemoved) {
    const QString present = makeImage("present.png");
    const QString gone = dir.filePath("gone.png");
    startCatalogue({entry(present), entry(gone)});
    int depthInsideCatalogue = -1;
    QObject::connect(catalogue(), &AssetDatabaseService::assetsNotFoundOnStartup, strip,
                     [&] { depthInsideCatalogue = int(responder.presented.size()); });
    responder.queue(DialogResponder::Answer::Accept);

    strip->initialize();
    EXPECT_EQ(depthInsideCatalogue, 0);
    EXPECT_TRUE(responder.presented.isEmpty()); // nothing presented inside initializeAndLoad
    ASSERT_EQ(model()->rowCount(), 2);
    // The present file's thumbnail may be in already: its cell was shown from the head of the file and asked for it.
    EXPECT_NE(rowData(model(), 0).status, qint32(ThumbnailStatus::Failed));
    EXPECT_EQ(rowData(model(), 1).status, qint32(ThumbnailStatus::Failed));

    ASSERT_TRUE(waitUntil([&] { return !responder.presented.isEmpty(); }));
    EXPECT_EQ(responder.presented.at(0).className, "FileFailureDialog");
    EXPECT_EQ(responder.presented.at(0).windowTitle, "Warning");
    EXPECT_EQ(responder.presented.at(0).heading, "Warning");
    EXPECT_EQ(responder.presented.at(0).body, "One or more files can not be opened");
    ASSERT_EQ(catalogue()->getAssets().size(), 1);
    EXPECT_EQ(catalogue()->getAssets().at(0).path, present);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(rowData(model(), 0).path, present);

    // The start-up batch ends later; its failure (the missing file) is gone from the strip and raises nothing.
    QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
    waitUntil([&] { return !completed.isEmpty(); }, 5000);
    runPosted();
    EXPECT_EQ(responder.presented.size(), 1);
}

TEST_F(StripFixture, BatchFailuresAreReportedOnceAndOnlyForFilesStillShown) {
    const QString present = makeImage("present.png");
    const QString other = makeImage("other.png");
    const QString gone = dir.filePath("gone.png");
    startCatalogue({entry(present), entry(other), entry(gone)});
    const QList<AssetData> assets = catalogue()->getAssets();
    ASSERT_EQ(assets.size(), 3);

    // While the warning about the missing file is open, a failing batch shows nothing and removes nothing.
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        strip->onBatchCompleted(QUuid::createUuid(), {}, {assets.at(1)});
        view->accept();
    });
    strip->initialize();
    ASSERT_TRUE(waitUntil([&] { return !responder.presented.isEmpty(); }));
    runPosted();
    EXPECT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.maximumDepth, 1);
    EXPECT_EQ(model()->rowCount(), 2); // the missing file is gone, the other failure stays

    // The missing file's failure, reported after it left the strip: no second warning.
    responder.setHandler({});
    strip->onBatchCompleted(QUuid::createUuid(), {assets.at(0)}, {assets.at(2)});
    EXPECT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(model()->rowCount(), 2);

    // A failure still shown is reported and removed; one already gone in the same list changes nothing.
    responder.queue(DialogResponder::Answer::Accept);
    strip->onBatchCompleted(QUuid::createUuid(), {}, {assets.at(2), assets.at(1)});
    ASSERT_EQ(responder.presented.size(), 2);
    EXPECT_EQ(responder.presented.at(1).windowTitle, "Error");
    EXPECT_EQ(responder.presented.at(1).heading, "Error");
    runPosted();
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(rowData(model(), 0).path, present);
    EXPECT_EQ(catalogue()->getAssets().size(), 1);
}

// Photographs the strip removes together (those missing at start, those that cannot be opened, all of them) go with
// one save of the catalogue, and leave the strip in one step.
TEST_F(StripFixture, EveryBatchOfRemovalsCostsOneSave) {
    const QString present = makeImage("present.png");
    QStringList gone, broken;
    for (int i = 0; i < 3; ++i) {
        gone.append(dir.filePath(QString("gone%1.png").arg(i)));
        broken.append(dir.filePath(QString("broken%1.png").arg(i)));
        QFile file(broken.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString other = makeImage("other.png");
    const struct {
        const char* what;
        QJsonArray catalogued;
        std::function<void()> act;
        int rowsLeft;
        int saves;
        int removals; // one for each run of neighbouring rows; none for a clearing, which resets the model
    } cases[] = {
        {"missing at start",
         {entry(gone.at(0)), entry(present), entry(gone.at(1)), entry(gone.at(2))},
         [&] { strip->initialize(); },
         1,
         1,
         2},
        {"cannot be opened",
         {entry(present)},
         [&] {
             strip->initialize();
             catalogue()->addFilePaths(broken);
         },
         1,
         2, // the addition, then the removal (the writer takes both in one save when the removal comes before
            // the addition's save has started, as it may on a busy machine)
         1},
        {"Clear all",
         {entry(present), entry(other)},
         [&] {
             strip->initialize();
             runPosted();
             strip->onClearAllClicked();
         },
         0,
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startCatalogue(c.catalogued);
        SaveCounter saves;
        ASSERT_TRUE(saves.watching());
        QSignalSpy rowsRemoved(model(), &QAbstractItemModel::rowsRemoved);
        responder.queue(DialogResponder::Answer::Accept);
        c.act();
        ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == c.rowsLeft && !responder.presented.isEmpty(); }));
        catalogue()->waitForWrites();
        const int saved = saves.take();
        EXPECT_LE(saved, c.saves);
        EXPECT_GE(saved, 1);
        EXPECT_EQ(catalogue()->getAssets().size(), c.rowsLeft);
        EXPECT_EQ(rowsRemoved.size(), c.removals);
        responder.presented.clear();
    }
}

// A drop of a large tree returns at once, before any of its files has been looked at; the strip then fills as they
// arrive, in the walk's order, while the window goes on; one save for the whole drop, and the last photograph opens
// when its thumbnail is in. Files dropped before the catalogue has started come after it.
TEST_F(StripFixture, ALargeDropFillsTheStripAsItsPiecesArrive) {
    const QString original = makeImage("original.png");
    QStringList expected;
    for (int i = 0; i < 2100; ++i) {
        const QString folder = dir.filePath(QString("card/roll%1").arg(i / 300 + 1));
        if (i % 300 == 0)
            QDir().mkpath(folder);
        expected.append(QString("%1/frame%2.png").arg(folder).arg(i % 300 + 1));
        ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(expected.last()).constData()), 0);
    }
    const QString early = makeImage("early.png");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("card"))});
    SaveCounter saves;
    ASSERT_TRUE(saves.watching());
    QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    // Before the catalogue starts (the window is up while it is read): kept until it has.
    strip->onUrlsDropped({QUrl::fromLocalFile(early)});
    runPosted();
    EXPECT_FALSE(catalogue()->isTakingFiles());
    strip->initialize();
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 2; }, 20000)) << "the start and the early file";
    ASSERT_EQ(model()->rowCount(), 1);
    // The early file's save may still be on its way when its batch ends: it is not the drop's.
    catalogue()->waitForWrites();
    saves.take();

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip->listDropBox, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip->listDropBox, &drop);
    EXPECT_EQ(model()->rowCount(), 1) << "the drop returns before its files are looked at";
    EXPECT_TRUE(catalogue()->isTakingFiles());
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 3; }, 120000));
    runPosted();
    ASSERT_EQ(model()->rowCount(), 1 + expected.size());
    QStringList shown;
    for (int row = 1; row < model()->rowCount(); ++row)
        shown.append(rowData(model(), row).path);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rowData(model(), 0).path, early);
    catalogue()->waitForWrites();
    EXPECT_EQ(saves.take(), 1);
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }, 20000));
    EXPECT_EQ(announced.last().at(0).toString(), expected.last());
    EXPECT_EQ(model()->currentIndex().row(), expected.size());
}

// The user's click wins: a photograph chosen after an addition stays chosen when the added photographs' thumbnails
// arrive; the last one added is not opened over it.
TEST_F(StripFixture, AClickAfterAnAdditionKeepsItsSelection) {
    strip->initialize();
    const QString first = makeImage("first.png");
    addAndWait({first});
    const QStringList added = {makeImage("one.png"), makeImage("two.png"), makeImage("three.png")};
    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
    QList<QUrl> urls;
    for (const QString& path : added)
        urls.append(QUrl::fromLocalFile(path));
    // The new thumbnails wait for the memory the decodes share, held here until the click has been made.
    auto held = std::make_optional(ThumbnailTask::decodeBudget().take(ThumbnailTask::decodeBudget().total()));
    strip->onUrlsDropped(urls);
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 4; }));
    // Clicked before any of the new thumbnails is in.
    const QModelIndex chosen = model()->index(0, 0);
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(60, 60), QPointF(60, 60), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    strip->onThumbnailClicked(chosen, &click);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), first);
    held.reset();

    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, 20000));
    runPosted();
    for (int row = 1; row < 4; ++row)
        ASSERT_EQ(rowData(model(), row).status, qint32(ThumbnailStatus::Ready)) << row;
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(model()->currentIndex().row(), 0);
    const QModelIndexList selected = strip->listView->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).row(), 0);
}

// Thousands of photographs in the strip: only the cells on view (and a margin) hold decoded thumbnails; scrolled to
// the far end, the cells there get theirs, and those left behind let theirs go.
TEST_F(StripFixture, ScrolledInCellsGetTheirThumbnailsAndOthersLetTheirsGo) {
    constexpr int kPhotographs = 3000;
    const QString original = makeImage("original.png");
    QJsonArray entries;
    for (int i = 0; i < kPhotographs; ++i) {
        const QString path = dir.filePath(QString("IMG_%1.png").arg(i, 4, 10, QChar('0')));
        ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()), 0);
        entries.append(entry(path));
    }
    startCatalogue(entries);
    strip->initialize();
    const auto cellsOnViewReady = [&] {
        const auto [first, last] = strip->listView->rowsOnView();
        if (last < first)
            return false;
        for (int row = first; row <= last; ++row) {
            const ThumbnailData data = rowData(model(), row);
            if (data.status != qint32(ThumbnailStatus::Ready) || data.thumbnail.isNull())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == kPhotographs && cellsOnViewReady(); }, 20000));
    const int bound = 60;
    EXPECT_LE(model()->decodedCount(), bound);
    EXPECT_TRUE(rowData(model(), kPhotographs - 1).thumbnail.isNull());

    QScrollBar* bar = strip->listView->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() >= (kPhotographs - 5) * 180 - 892; }, 20000));
    // Across the strip in ten stops, to its far end.
    for (int stop = 1; stop <= 10; ++stop) {
        bar->setValue(bar->maximum() / 10 * stop + (stop == 10 ? bar->maximum() : 0));
        ASSERT_TRUE(waitUntil(cellsOnViewReady, 20000)) << stop;
        EXPECT_LE(model()->decodedCount(), bound);
    }
    EXPECT_GE(strip->listView->rowsOnView().second, kPhotographs - 1);
    EXPECT_TRUE(rowData(model(), 0).thumbnail.isNull());
    EXPECT_TRUE(rowData(model(), kPhotographs / 2 + 150).thumbnail.isNull());
    EXPECT_TRUE(responder.presented.isEmpty());
}

TEST_F(StripFixture, CloseSquareRemovesTheCurrentCellOnly) {
    strip->initialize();
    const QStringList paths = {makeImage("a.png"), makeImage("b.png"), makeImage("c.png")};
    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    addAndWait(paths);
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); })); // c is current
    QSignalSpy removedCurrent(strip, &ThumbnailsWidget::currentImageRemoved);
    const QRect cellA = strip->listView->visualRect(model()->index(0, 0));
    const QRect cellB = strip->listView->visualRect(model()->index(1, 0));
    ASSERT_EQ(cellA.size(), QSize(180, 128));

    // The close square's place on a cell that is not current does nothing.
    announced.clear();
    clickList(cellA.topLeft() + QPoint(150, 15));
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(model()->currentIndex().row(), 2);

    // Elsewhere on it, the cell is selected and announced.
    clickList(cellB.topLeft() + QPoint(60, 60));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), paths.at(1));
    EXPECT_EQ(model()->currentIndex().row(), 1);

    // Removing a cell before the current one keeps the current image current.
    catalogue()->removeAsset(rowData(model(), 0).assetId);
    runPosted();
    EXPECT_TRUE(removedCurrent.isEmpty());
    EXPECT_EQ(model()->currentIndex().row(), 0);
    EXPECT_EQ(rowData(model(), 0).path, paths.at(1));

    // The close square of the current cell removes it.
    clickList(strip->listView->visualRect(model()->index(0, 0)).topLeft() + QPoint(150, 15));
    EXPECT_EQ(removedCurrent.size(), 1);
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(rowData(model(), 0).path, paths.at(2));
    EXPECT_FALSE(model()->currentIndex().isValid());
    EXPECT_FALSE(strip->listView->selectionModel()->hasSelection());
}

TEST_F(StripFixture, ClearAllAsksFirstAndEmptiesTheStrip) {
    strip->initialize();
    strip->onClearAllClicked(); // nothing to clear: no question
    EXPECT_TRUE(responder.presented.isEmpty());

    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    addAndWait({makeImage("a.png"), makeImage("b.png")});
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    // The cells are drawn with their thumbnails, which the delegate keeps at the size shown.
    const auto* delegate = qobject_cast<ThumbnailDelegate*>(strip->listView->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        strip->listView->viewport()->repaint();
        return delegate->heldPictures() > 0;
    }));
    QSignalSpy removedCurrent(strip, &ThumbnailsWidget::currentImageRemoved);
    QSignalSpy exportState(strip, &ThumbnailsWidget::updateExportState);

    responder.queue(DialogResponder::Answer::Reject);
    strip->onClearAllClicked();
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented.at(0).className, "ConfirmationDialog");
    EXPECT_EQ(responder.presented.at(0).windowTitle, "Confirmation");
    EXPECT_EQ(responder.presented.at(0).heading, "Clear All Images?");
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(catalogue()->getAssets().size(), 2);
    EXPECT_GT(delegate->heldPictures(), 0);

    responder.queue(DialogResponder::Answer::Accept);
    strip->onClearAllClicked();
    runPosted();
    EXPECT_EQ(model()->rowCount(), 0);
    // Nothing is on view: nothing made for the cells is kept.
    strip->listView->viewport()->repaint();
    EXPECT_EQ(delegate->heldPictures(), 0);
    EXPECT_TRUE(catalogue()->getAssets().isEmpty());
    EXPECT_EQ(removedCurrent.size(), 1);
    EXPECT_EQ(strip->pageView->currentIndex(), 1);
    ASSERT_FALSE(exportState.isEmpty());
    EXPECT_FALSE(exportState.last().at(0).toBool());
    EXPECT_FALSE(exportState.last().at(1).toBool());
}

TEST_F(StripFixture, LayoutOfBothPages) {
    EXPECT_EQ(strip->imagesLabel->frame, QRectF(11, 0, 200, 50));
    EXPECT_EQ(strip->listHost->frame, QRectF(0, 50, 892, 128));
    EXPECT_EQ(strip->leftIndicator->frame, QRectF(0, 50, 20, 128));
    EXPECT_EQ(strip->rightIndicator->frame, QRectF(872, 50, 21, 128));
    EXPECT_EQ(strip->emptyImagesLabel->frame, QRectF(11, 8, 870, 24));
    EXPECT_EQ(strip->emptyInfoLabel->frame, QRectF(11, 32, 870, 24));
    EXPECT_EQ(strip->emptyDropHost->frame, QRectF(0, 60, 892, 120));

    // The buttons sit at the right end of the caption row, Clear all 8 px left of Add, both centred in its 50 px.
    const QRectF add = strip->addButton->frame;
    const QRectF clear = strip->clearAllButton->frame;
    EXPECT_DOUBLE_EQ(add.right(), 892 - 11);
    EXPECT_DOUBLE_EQ(clear.right(), add.left() - 8);
    EXPECT_DOUBLE_EQ(add.center().y(), 25);
    EXPECT_DOUBLE_EQ(clear.center().y(), 25);

    // The drop block is centred in the drop area: icon and label on one row, the button 12 px below.
    const QRectF icon = strip->dropIcon->frame;
    const QRectF label = strip->dropLabel->frame;
    const QRectF browse = strip->browseButton->frame;
    EXPECT_EQ(icon.size(), QSizeF(24, 24));
    EXPECT_DOUBLE_EQ(label.left(), icon.right() + 8);
    EXPECT_NEAR((icon.left() + label.right()) / 2, 446, 1e-9);
    EXPECT_NEAR(browse.center().x(), 446, 1e-9);
    EXPECT_DOUBLE_EQ(browse.top(), label.bottom() + 12);
    EXPECT_NEAR((label.top() + browse.bottom()) / 2, 120, 1e-9);
}

TEST_F(StripFixture, ScrollIndicatorsFollowTheListsPosition) {
    strip->initialize();
    addAndWait({makeImage("a.png"), makeImage("b.png")});
    EXPECT_FALSE(strip->leftIndicator->isActive());
    EXPECT_FALSE(strip->rightIndicator->isActive());

    QStringList more;
    for (int i = 0; i < 8; ++i)
        more.append(makeImage(QString("more%1.png").arg(i)));
    addAndWait(more);
    QScrollBar* bar = strip->listView->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(0);
    EXPECT_FALSE(strip->leftIndicator->isActive());
    EXPECT_TRUE(strip->rightIndicator->isActive());

    emit strip->rightIndicator->clicked();
    EXPECT_EQ(bar->value(), 160);
    EXPECT_TRUE(strip->leftIndicator->isActive());
    emit strip->rightIndicator->scrollRequested();
    EXPECT_EQ(bar->value(), 170);
    emit strip->leftIndicator->clicked();
    emit strip->leftIndicator->clicked();
    EXPECT_EQ(bar->value(), 0); // clamped

    bar->setValue(bar->maximum());
    EXPECT_TRUE(strip->leftIndicator->isActive());
    EXPECT_FALSE(strip->rightIndicator->isActive());
}

TEST_F(StripFixture, FileDialogAsksForImagesOfEverySupportedType) {
    strip->initialize();
    struct Asked {
        QWidget* parent = nullptr;
        QString caption, folder, filter;
        int times = 0;
    } asked;
    QStringList answer;
    ThumbnailsWidget::setFileChooser(
        [&](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
            asked = {parent, caption, folder, filter, asked.times + 1};
            return answer;
        });

    emit strip->browseButton->clicked(); // cancelled: nothing happens
    ASSERT_EQ(asked.times, 1);
    EXPECT_EQ(asked.filter, "Images (*.nef *.cr2 *.cr3 *.arw *.dng *.raf *.crw *.rw2 *.orf *.pef *.srw *.tif *.tiff "
                            "*.png *.jpg *.jpeg *.heic *.bmp *.gif)");
    EXPECT_EQ(asked.caption, "Select Images");
    EXPECT_EQ(asked.folder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    EXPECT_EQ(asked.parent, strip->backingWidget.data());
    EXPECT_TRUE(catalogue()->getAssets().isEmpty());

    answer = {makeImage("picked.png"), makeImage("also picked.png")};
    QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
    emit strip->addButton->clicked();
    EXPECT_EQ(asked.times, 2);
    ASSERT_TRUE(waitUntil([&] { return !catalogue()->isTakingFiles(); }));
    ASSERT_EQ(catalogue()->getAssets().size(), 2);
    EXPECT_EQ(catalogue()->getAssets().at(1).path, answer.at(1));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, 20000));
}

// A dropped folder of damaged files: the report names each file and why, before they leave the strip.
TEST_F(StripFixture, DamagedFilesAreNamedWithWhyBeforeTheyLeaveTheStrip) {
    strip->initialize();
    runPosted();
    makeImage("damaged/good.png");
    for (const auto& [name, bytes] : {std::pair{"damaged/words.jpg", "not a picture"}, {"damaged/empty.png", ""}}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList listed;
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        if (auto* files = qobject_cast<FileFailureDialog*>(view))
            listed.append(files->fileList->toPlainText());
        view->accept();
    });
    // A name of Latin-1 bytes, as old cards write them: told in the same report.
    const QByteArray latin1 = QFile::encodeName(dir.filePath("damaged")) + "/caf\xe9.jpg";
    FILE* raw = std::fopen(latin1.constData(), "wb");
    ASSERT_NE(raw, nullptr);
    std::fclose(raw);
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.filePath("damaged"))});
    ASSERT_TRUE(dropAndWait(strip->emptyDropBox, folder));
    ASSERT_TRUE(waitUntil([&] { return !listed.isEmpty(); }));
    EXPECT_EQ(responder.presented.size(), 1) << "one report";
    EXPECT_EQ(responder.presented.at(0).body, "One or more files can not be opened");
    QStringList lines = listed.at(0).split('\n');
    lines.sort();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.takeFirst().endsWith(QString::fromUtf8("/caf\uFFFD.jpg \u2014 ") + FolderWalk::notUtf8Reason()));
    EXPECT_EQ(lines,
              QStringList({QString::fromUtf8("empty.png \u2014 The file is empty."),
                           QString::fromUtf8("words.jpg \u2014 Not a JPEG file: starts with 0x6e 0x6f 0x74 0x20.")}));
    runPosted();
    EXPECT_EQ(model()->rowCount(), 1);
}

// The first cells of a catalogue are shown from the head of its file before the catalogue has been read and started,
// with their thumbnails, and a click opens a photograph; once the catalogue has started they are its first rows, not
// added again, and the photograph chosen stays chosen.
TEST_F(StripFixture, TheCellsOfTheHeadComeFirstAndBecomeTheCataloguesRows) {
    const QStringList paths = {makeImage("one.png"), makeImage("two.png"), makeImage("three.png")};
    startCatalogue({entry(paths.at(0)), entry(paths.at(1)), entry(paths.at(2))});
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 3; })) << "before the catalogue has started";
    EXPECT_EQ(strip->pageView->currentIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return rowData(model(), 1).status == qint32(ThumbnailStatus::Ready); }));
    QSignalSpy announced(strip, &ThumbnailsWidget::loadImage);
    clickList(strip->listView->visualRect(model()->index(1, 0)).center());
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).at(0).toString(), paths.at(1));

    catalogue()->waitForLoad();
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy completed(catalogue(), &AssetDatabaseService::batchCompleted);
    strip->initialize();
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
    runPosted();
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(rowData(model(), row).path, paths.at(row));
        EXPECT_EQ(rowData(model(), row).assetId, catalogue()->getAssets().at(row).id);
    }
    EXPECT_EQ(model()->currentIndex().row(), 1);
}

// A file whose first bytes give photographs and whose whole is refused: the cells of the head go once the catalogue
// starts (empty), and the photograph opened from one of them is no longer shown.
TEST_F(StripFixture, TheCellsOfARefusedFilesHeadGoWhenTheCatalogueStarts) {
    const QStringList paths = {makeImage("one.png"), makeImage("two.png")};
    startCatalogue({entry(paths.at(0)), entry(paths.at(1))}, "trailing");
    ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 2; }));
    clickList(strip->listView->visualRect(model()->index(0, 0)).center());
    ASSERT_TRUE(model()->currentIndex().isValid());
    QSignalSpy currentRemoved(strip, &ThumbnailsWidget::currentImageRemoved);
    catalogue()->waitForLoad();
    strip->initialize();
    runPosted();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(currentRemoved.size(), 1);
    EXPECT_EQ(strip->pageView->currentIndex(), 1);
}

// Asked of the head's cells before the catalogue has started, a removal or a Clear all is done once it has: the
// catalogue it was asked of was not there yet.
TEST_F(StripFixture, WhatIsAskedOfTheHeadsCellsIsDoneOnceTheCatalogueStarts) {
    const QStringList paths = {makeImage("one.png"), makeImage("two.png"), makeImage("three.png")};
    const struct {
        const char* what;
        std::function<void()> ask;
        QStringList left;
    } cases[] = {
        {"remove the first",
         [&] {
             auto* delegate = qobject_cast<ThumbnailDelegate*>(strip->listView->itemDelegate());
             emit delegate->deleteRequested(model()->index(0, 0));
         },
         {paths.at(1), paths.at(2)}},
        {"Clear all",
         [&] {
             responder.queue(DialogResponder::Answer::Accept);
             strip->onClearAllClicked();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startCatalogue({entry(paths.at(0)), entry(paths.at(1)), entry(paths.at(2))});
        ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == 3; }));
        c.ask();
        runPosted();
        EXPECT_EQ(model()->rowCount(), 3) << "not before the catalogue has started";
        catalogue()->waitForLoad();
        strip->initialize();
        ASSERT_TRUE(waitUntil([&] { return model()->rowCount() == c.left.size(); }));
        QStringList shown;
        for (int row = 0; row < model()->rowCount(); ++row)
            shown.append(rowData(model(), row).path);
        EXPECT_EQ(shown, c.left);
        QStringList catalogued;
        for (const AssetData& asset : catalogue()->getAssets())
            catalogued.append(asset.path);
        EXPECT_EQ(catalogued, c.left);
        responder.presented.clear();
    }
}
