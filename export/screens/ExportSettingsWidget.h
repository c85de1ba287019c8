#pragma once

#include "ExportJob.h"
#include "KXView.h"
#include "ThumbnailData.h"

#include <QPointer>
#include <QString>

#include <functional>

class ExportManager;
class KXButton;
class KXDropdown;
class KXStackLayoutView;
class KXSwitch;
class KXTextInputControl;
class ThumbnailModel;

// The export panel: content credentials on or off and their author data, the export settings dialog, the export
// folder and file format, and the buttons that export the current image or every image of the thumbnail strip. It
// owns the export queue and turns thumbnail rows into export jobs that carry copies of the settings. Every value it
// shows lives in the settings, which it saves after each change.
class ExportSettingsWidget : public KXView {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 8;

    explicit ExportSettingsWidget(KXView* parent = nullptr);

    // The thumbnail strip and the split view belong to the main window's side, which this library may not depend
    // on. What the panel needs of them is taken here, where the caller's types are known: of the strip its
    // `thumbnailModel` and `updateImageExportState()`, of the split view `currentImagePath()`. Both references are
    // non-owning and drop out when their object is destroyed.
    template <class Strip>
    void setThumbsListRef(Strip* strip) {
        thumbsListRef = strip;
        stripModel = [strip]() -> ThumbnailModel* { return strip->thumbnailModel; };
        stripExportState = [strip] { strip->updateImageExportState(); };
    }
    template <class SplitView>
    void setSplitViewRef(SplitView* splitView) {
        splitViewRef = splitView;
        shownImagePath = [splitView] { return QString(splitView->currentImagePath()); };
    }

    void setEnable(bool exportOne, bool exportAll);
    ExportJob createJobFromData(const ThumbnailData& row) const;
    ExportManager* exportManager() const { return manager; }

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    KXStackLayoutView* embedRow = nullptr;
    KXStackLayoutView* settingsRow = nullptr;
    KXStackLayoutView* folderRow = nullptr;
    KXStackLayoutView* exportRow = nullptr;
    KXSwitch* embedCCToggle = nullptr;
    KXTextInputControl* pathInput = nullptr;
    KXDropdown* formatDropdown = nullptr;
    KXButton* exportImageButton = nullptr;
    KXButton* exportAllButton = nullptr;

    // Asks the user for a folder, as QFileDialog::getExistingDirectory does; tests answer in its place.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption)>;
    // An empty function restores the folder dialog.
    static void setFolderChooser(FolderChooser chooser);

signals:
    void exportStarted(int totalFiles);
    void embedC2paToggled(bool enabled);

public slots:
    void onBrowseButtonClicked();
    void onExportSettingsClicked();
    void onContentCredentialsClicked();
    void onExportImageButtonClicked();
    void onExportAllButtonClicked();
    void onPathChanged();
    void onFormatChanged();
    void onEmbedCCToggleToggled(bool checked);

private:
    ThumbnailModel* thumbnailModel() const;
    QWidget* panelWindow() const;
    void openVerificationPage();
    void showInfoDialog();
    // Sets the stored enabled flag, saves and announces it.
    void storeEnabled(bool enabled);
    void startExport(const QList<ExportJob>& jobs);

    ExportManager* manager = nullptr;
    QPointer<QObject> thumbsListRef;
    QPointer<QObject> splitViewRef;
    std::function<ThumbnailModel*()> stripModel;
    std::function<void()> stripExportState;
    std::function<QString()> shownImagePath;
};
