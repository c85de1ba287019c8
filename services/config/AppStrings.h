#pragma once

#include <QString>

// The interface texts of every screen, translated once when the record is built. Each member is named by the
// path of its dotted key ("dialog.contentCredentials.title" is dialog.contentCredentials.title); the keys are
// looked up in the translation context "AppStrings", and the English texts come from the English translation
// file like every other language's.
class AppStrings {
public:
    AppStrings();

    // Sets every member, in member order, to the installed translation of its key. A key without a
    // translation keeps the key itself as its text, so a missing translation file is plain to see.
    void populate();

    // The number of texts.
    static constexpr int count = 130;

    struct Common {
        QString cancel;
        QString defaultStr;
        QString details;
        QString error;
        QString information;
        QString no;
        QString ok;
        QString save;
        QString settings;
        QString warning;
        QString yes;
    } common;
    struct Dialog {
        struct About {
            QString title;
        } about;
        struct ColorPicker {
            QString title;
        } colorPicker;
        struct Confirmation {
            struct ClearAll {
                QString body;
                QString title;
            } clearAll;
            QString title;
        } confirmation;
        struct ContentCredentials {
            QString body;
            struct Errors {
                QString rateLimitBodyPart1;
                QString rateLimitBodyPart2;
                QString rateLimitBodyPart3;
                QString rateLimitLink;
            } errors;
            struct IncompleteCredentials {
                struct CantEnableWithoutData {
                    QString body;
                    QString title;
                } cantEnableWithoutData;
                struct PleaseSetUp {
                    QString body;
                    QString title;
                } pleaseSetUp;
            } incompleteCredentials;
            struct Info {
                QString bodyPart1;
                QString bodyPart2;
                QString link1Text;
                QString link2Text;
            } info;
            QString lockInfo;
            QString nameLabel;
            QString namePlaceholder;
            QString title;
            QString websiteLabel;
            QString websitePlaceholder;
        } contentCredentials;
        struct ExportSettings {
            QString colorSpaceLabel;
            QString colorSpaceTooltip;
            QString renderingIntentLabel;
            QString renderingIntentTooltip;
            QString title;
        } exportSettings;
        struct ImagesMissing {
            QString imagesCantBeFound;
        } imagesMissing;
        struct Info {
            struct CacheCleared {
                QString body;
                QString title;
            } cacheCleared;
        } info;
        struct Settings {
            QString backgroundLabel;
            QString backgroundTooltip;
            QString cleanUpButton;
            QString previewImageResolutionLabel;
            QString previewImageResolutionTooltip;
            QString rawDefaultWorkingSpaceLabel;
            QString title;
        } settings;
    } dialog;
    struct ExportProcess {
        QString applyingColor;
        QString cancelled;
        QString cancelling;
        QString colorTransformFailed;
        QString complete;
        QString couldNotLoad;
        QString embedding;
        // The line before the list of the files that failed: "File:", or "%1 files:" with their number.
        struct FailedFiles {
            QString many;
            QString one;
        } failedFiles;
        QString failedToSave;
        QString preparing;
        QString saving;
        // Why the signing of a batch cannot start, said once before anything is converted.
        struct SigningUnavailable {
            QString badAddress;
            QString certificateNotValid;
            QString exposedConfiguration;
            QString noService;
            QString unreachable;
        } signingUnavailable;
        QString title;
    } exportProcess;
    struct Formats {
        QString aboutVersion;
        QString progressOfTotal;
        QString summaryFailed;
        QString summarySucceeded;
        QString totalProgress;
    } formats;
    struct MainWindow {
        struct Menu {
            QString about;
            QString contactSupport;
            QString exit;
            QString file;
            QString help;
            QString howItWorks;
            QString open;
        } menu;
        QString title;
    } mainWindow;
    struct Misc {
        // Why a file was not added to a full catalogue: the most photographs it holds as %1.
        QString catalogueFull;
        QString catalogueKeptAside;
        QString catalogueRepaired;
        QString catalogueSaveFailed;
        QString enterTextHere;
        QString fileNoLongerThere;
        QString fileOpenError;
        QString imagesNotSupportedError;
        // A start that cannot open the data folder because what stands at its lock's name cannot be a lock: the
        // path to remove as %1.
        QString instanceLockUnusable;
        // A start that finds the program already running, and that program does not answer.
        QString instanceNotResponding;
        QString keptFileLeftInPlace;
        QString noProfile;
        // The profile cache cannot take an embedded profile: the body with the system's reason (in English) as %1,
        // and the reason said when the system gave none.
        struct ProfileCacheUnwritable {
            QString body;
            QString defaultReason;
        } profileCacheUnwritable;
        QString settingsKeptAside;
        QString settingsSaveFailed;
        // The line of the failure list for a drop whose files cannot be named: its name and its reason.
        struct UnreadableDrop {
            QString name;
            QString reason;
        } unreadableDrop;
        QString zoomSliderLabel;
    } misc;
    struct Options {
        struct ProfileGroups {
            QString display;
            QString mobile;
            QString other;
            QString printer;
        } profileGroups;
        struct RenderingIntents {
            QString absolute;
            QString perceptual;
            QString relative;
            QString saturation;
        } renderingIntents;
        QString sameAsPreview;
    } options;
    struct Panels {
        struct ExportSettings {
            QString embedCCLabel;
            QString embedCCTooltip;
            QString exportAllButton;
            QString exportButton;
            QString exportSettingsButton;
            QString selectExportFolder;
            QString setFolderButton;
        } exportSettings;
        struct PreviewSettings {
            QString gamutWarningLabel;
            QString renderingIntentLabel;
            QString renderingIntentTooltip;
        } previewSettings;
        struct SplitView {
            QString fitToWindowButton;
            QString originalImageLabel;
            QString previewImageLabel;
        } splitView;
        struct Thumbnails {
            QString addButton;
            QString clearAllButton;
            QString imagesLabel;
        } thumbnails;
        struct ThumbnailsEmpty {
            QString browseButton;
            QString dropLabel;
            QString imagesLabel;
            QString infoLabel;
            QString selectImages;
        } thumbnailsEmpty;
    } panels;
};
