// The image road as the user lives it, through the real loader, processor and colour services: sequences of what
// the user does (select, change output, remove) and of what the machine does meanwhile (results arriving late, a
// display change, a failure), each with what both halves then show. What a half should show is worked out apart
// from the split view: the original and the proof of the loaded image for the settings and display in force,
// converted on the spot by a processing task of its own.
#include "SplitViewTestSupport.h"

#include "DisplayService.h"
#include "FakeDisplayPlatform.h"
#include "Global.h"
#include "ImageLoader.h"
#include "ImageProcessResult.h"
#include "ImageProcessor.h"
#include "ImageServicesWrapper.h"
#include "KXActivityIndicator.h"
#include "KXButton.h"
#include "KXDropdownItem.h"
#include "KXImageView.h"
#include "KXSlider.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "MouseEvents.h"
#include "PointSampler.h"
#include "PreviewPipeline.h"
#include "SettingsService.h"
#include "SplitViewHalfMessage.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace SplitViewTestSupport;

SettingsService* settings() {
    return Global::shared()->settingsService;
}

bool spinning(const SplitViewImageView* half) {
    return half->activityIndicator->isAnimating();
}

bool badgeShown(const SplitViewImageView* half) {
    return !half->c2paBadge->backingWidget->isHidden();
}

const char* const srgbDisplay = "/usr/share/color/icc/sRGB.icc";
const char* const wideDisplay = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
// The general text, then why (ReadFailureCause): the only file that fails to load here is one that is not there.
const QString cannotLoad = QStringLiteral("Could not load image data. The file does not exist.");
const QString cannotConvert = QStringLiteral("Color transformation failed.");

// What a half shows.
enum class Shows {
    Nothing,   // only the background
    Thumbnail, // the thumbnail the image was selected with
    Original,  // the image converted for the display, unproofed
    Proof,     // the image proofed for the preview settings in force
    Earlier    // an image, but not the proof for the settings in force: the half waits for that
};

struct Seen {
    Shows left;
    Shows right;
    bool leftSpinner;
    bool rightSpinner;
    QString leftMessage;
    QString rightMessage;
    // Zoom, fit and both rings respond, and the rings are on the image.
    bool controls;
};

class SplitViewRoad;
using Step = std::function<void(SplitViewRoad&)>;

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    Seen seen;
};

void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

// The split view on a display whose profile the test chooses, with fixtures: a.png and b.png (ROMM RGB pictures
// of two sizes), photo.dng (a camera RAW file) and missing.png (no such file, until a step writes it).
class SplitViewRoad : public SplitViewTest {
public:
    // For the steps.
    using SplitViewTest::afterNextLoad;
    using SplitViewTest::dir;
    using SplitViewTest::panel;
    using SplitViewTest::pickIntent;
    using SplitViewTest::pickOutputProfile;
    using SplitViewTest::view;

    SplitViewRoad() {
        display.setProfile(QString::fromLatin1(srgbDisplay));
        files[QStringLiteral("a.png")] = writeFixture(QStringLiteral("a.png"));
        files[QStringLiteral("b.png")] = writeFixture(QStringLiteral("b.png"), 80, 40);
        files[QStringLiteral("missing.png")] = dir.filePath(QStringLiteral("missing.png"));
        const QString dng = dir.filePath(QStringLiteral("photo.dng"));
        EXPECT_TRUE(Global::shared()->imageServicesWrapper->saveImage(picture(64, 48), dng, QStringLiteral("DNG"),
                                                                      profileNamed("sRGB")));
        files[QStringLiteral("photo.dng")] = dng;
        QPixmap pixmap(160, 120);
        pixmap.fill(Qt::darkGreen);
        thumbnail = pixmap;
        // Every result the services deliver, to be delivered again later.
        ImageProcessor* processor = view.previewPipeline()->imageProcessor();
        QObject::connect(processor, &ImageProcessor::originalReady, &view, [this](const ImageProcessResult& result) {
            results.append({false, result});
            answered.insert(result.requestId);
        });
        QObject::connect(processor, &ImageProcessor::previewReady, &view, [this](const ImageProcessResult& result) {
            results.append({true, result});
            answered.insert(result.requestId);
        });
        QObject::connect(processor, &ImageProcessor::imageProcessFailed, &view,
                         [this](const QString&, qint64 requestId) { answered.insert(requestId); });
        // And every load, read or failed.
        ImageLoader* loader = view.previewPipeline()->imageLoader();
        QObject::connect(loader, &ImageLoader::imageReady, &view, [this](const ImageData& data) {
            loads.append({data, QString()});
        });
        QObject::connect(loader, &ImageLoader::imageLoadFailed, &view, [this](const QString& path, const QString& why) {
            ImageData failed;
            failed.filePath = path;
            loads.append({failed, why});
        });
    }

    ~SplitViewRoad() override { view.loadImage(QString(), QPixmap()); }

    QString file(const char* name) const { return files.value(QLatin1String(name)); }

    // The image the loaded file gives, converted as the split view should show it now: its original half, or its
    // proof for the preview settings in force.
    QImage expected(bool proof) const {
        return convertedApart(view.currentImagePath(), view.loadedImage(), view.loadedProfile(), proof);
    }

    ::testing::AssertionResult shows(const QImage& image, Shows what, bool proofHalf) const {
        bool right = false;
        switch (what) {
        case Shows::Nothing:
            right = image.isNull();
            break;
        case Shows::Thumbnail:
            right = image == thumbnail.toImage();
            break;
        case Shows::Original:
            right = !image.isNull() && image == expected(false);
            break;
        case Shows::Proof:
            right = !image.isNull() && image == expected(true);
            break;
        case Shows::Earlier:
            right = !image.isNull() && image != expected(proofHalf);
            break;
        }
        if (right)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "shows " << (image.isNull() ? "nothing" : "another image") << ", not " << int(what);
    }

    // The file read apart from the split view, by a loader of its own, as the loader reads it for the preview.
    ImageData readApart(const QString& path) {
        ImageLoader loader;
        ImageData read;
        bool done = false;
        QObject::connect(&loader, &ImageLoader::imageReady, &loader, [&](const ImageData& data) {
            read = data;
            done = true;
        });
        QObject::connect(&loader, &ImageLoader::imageLoadFailed, &loader, [&] { done = true; });
        loader.requestImage(path);
        EXPECT_TRUE(waitFor([&done] { return done; }));
        EXPECT_FALSE(read.image.isNull()) << path.toStdString();
        return read;
    }

    // Both halves show the file selected, as read apart from the split view: its original half and its proof for
    // the settings in force, on the display in force, with the controls on and no spinner. What the split view holds
    // of the image plays no part in what is expected.
    void expectShowsTheFileSelected() {
        const QString path = view.currentImagePath();
        const ImageData file = readApart(path);
        EXPECT_EQ(leftImage(), convertedApart(path, file.image, file.profile, false)) << "left half";
        EXPECT_EQ(rightImage(), convertedApart(path, file.image, file.profile, true)) << "right half";
        EXPECT_FALSE(spinning(view.originalView)) << "left spinner";
        EXPECT_FALSE(spinning(view.previewView)) << "right spinner";
        EXPECT_TRUE(view.zoomSlider->isEnabled()) << "zoom";
        EXPECT_EQ(view.inputProfileField->backingWidget->toolTip(), file.profile.description);
    }

    void expectSeen(const Seen& seen) {
        EXPECT_TRUE(shows(leftImage(), seen.left, false)) << "left half";
        EXPECT_TRUE(shows(rightImage(), seen.right, true)) << "right half";
        EXPECT_EQ(spinning(view.originalView), seen.leftSpinner) << "left spinner";
        EXPECT_EQ(spinning(view.previewView), seen.rightSpinner) << "right spinner";
        EXPECT_EQ(view.originalMessage->isShown() ? view.originalMessage->text() : QString(), seen.leftMessage);
        EXPECT_EQ(view.previewMessage->isShown() ? view.previewMessage->text() : QString(), seen.rightMessage);
        EXPECT_EQ(view.zoomSlider->isEnabled(), seen.controls) << "zoom";
        EXPECT_EQ(view.fitButton->isEnabled(), seen.controls) << "fit";
        for (const SplitViewImageView* half : {view.originalView, view.previewView}) {
            EXPECT_EQ(half->pointSampler->isEnabled(), seen.controls) << "ring";
            if (seen.controls) {
                EXPECT_FALSE(half->pointSampler->isHidden()) << "ring";
            }
        }
        // The field names the profile the original half was converted from, and nothing without it.
        const QString field = view.inputProfileField->backingWidget->toolTip();
        if (seen.left == Shows::Original) {
            EXPECT_EQ(field, view.loadedProfile().description);
        } else if (seen.left == Shows::Nothing && !seen.leftSpinner) {
            EXPECT_TRUE(field.isEmpty()) << field.toStdString();
        }
    }

    QHash<QString, QString> files;
    QPixmap thumbnail;
    // The processing results in the order they came: whether a proof, and the result.
    QList<QPair<bool, ImageProcessResult>> results;
    // The loads in the order they came: the image read, or the path that failed and why.
    QList<QPair<ImageData, QString>> loads;
    // The numbers of the processing requests answered, whatever the answer.
    QSet<qint64> answered;
    ChosenDisplay display;
};

// The user's steps.

Step select(const char* name) {
    return [=](SplitViewRoad& t) { t.view.loadImage(t.file(name), QPixmap()); };
}
Step selectWithThumbnail(const char* name) {
    return [=](SplitViewRoad& t) { t.view.loadImage(t.file(name), t.thumbnail); };
}
Step removeIt() {
    return [](SplitViewRoad& t) { t.view.loadImage(QString(), QPixmap()); };
}
Step pick(const char* profile) {
    return [=](SplitViewRoad& t) { t.pickOutputProfile(profileNamed(profile)); };
}
Step pickPress() {
    return [](SplitViewRoad& t) { t.pickOutputProfile(cmykProfile()); };
}
// A file named like a profile that holds none.
QString writeDamagedProfile(SplitViewRoad& t, const QString& name) {
    const QString path = t.dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(600, 'x'));
    return path;
}

Step pickBrokenOutput() {
    return [](SplitViewRoad& t) {
        const QString path = writeDamagedProfile(t, QStringLiteral("broken.icc"));
        ProfileData broken;
        broken.builtInProfile = BuiltInProfile::File;
        broken.origin = ProfileOrigin::FilePath;
        broken.type = ProfileType::Display;
        broken.colorSpace = ProfileColorSpace::Rgb;
        broken.path = path;
        broken.description = QStringLiteral("Broken");
        KXDropdownItem item(broken.description, QVariant::fromValue(broken), QIcon());
        t.view.onOutputProfileSelected(&item);
    };
}
// Items the drop-down might hand over that name no profile.
Step pickNoProfile() {
    return [](SplitViewRoad& t) {
        KXDropdownItem stray(QStringLiteral("stray"), QVariant(42), QIcon());
        t.view.onOutputProfileSelected(&stray);
        t.view.onOutputProfileSelected(nullptr);
    };
}
Step pickIntent(RenderingIntent intent) {
    return [=](SplitViewRoad& t) { t.pickIntent(intent); };
}
// The gamut warning switched in the preview settings panel, with the mouse.
Step toggleGamutWarning() {
    return [](SplitViewRoad& t) {
        QWidget* knob = t.panel.gamutSwitch->backingWidget;
        knob->resize(t.panel.gamutSwitch->getEffectiveOptimalSize().toSize());
        const QPointF centre = QRectF(knob->rect()).center();
        MouseEvents::propagate(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        MouseEvents::propagate(knob, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
    };
}
// The settings dialog saving another working space for camera RAW files, then closing.
Step saveRawWorkingSpace(const char* profile) {
    return [=](SplitViewRoad& t) {
        settings()->setDefaultRawColorSpace(profileNamed(profile));
        settings()->save();
        t.view.onGlobalSettingsChanged();
    };
}
// The RAW working space saved names a profile file that has since been damaged.
Step saveDamagedRawWorkingSpace() {
    return [](SplitViewRoad& t) {
        const QString path = writeDamagedProfile(t, QStringLiteral("damaged.icc"));
        ProfileData damaged = profileNamed("ProPhoto RGB");
        damaged.builtInProfile = BuiltInProfile::File;
        damaged.origin = ProfileOrigin::FilePath;
        damaged.path = path;
        damaged.description = QStringLiteral("Damaged");
        settings()->setDefaultRawColorSpace(damaged);
        settings()->save();
        t.view.onGlobalSettingsChanged();
    };
}
Step writeMissingFile() {
    return [](SplitViewRoad& t) { ASSERT_TRUE(writePng(t.file("missing.png"), picture(64, 48))); };
}

// What happens meanwhile.

Step settled() {
    return [](SplitViewRoad& t) {
        const PreviewPipeline* road = t.view.previewPipeline();
        ASSERT_TRUE(waitFor([road] {
            return road->stage() != PreviewPipeline::Stage::Loading && !road->isOriginalPending() &&
                   !road->isPreviewPending();
        }));
    };
}
// Whatever was set off has run its course: the file selected has been read (or failed), and every processing request
// sent has been answered, its answer taken or dropped. Unlike settled(), this asks nothing of the split view's state.
Step ranOut() {
    return [](SplitViewRoad& t) {
        const PreviewPipeline* road = t.view.previewPipeline();
        const auto over = [&t, road] {
            const QString path = t.view.currentImagePath();
            if (std::none_of(t.loads.cbegin(), t.loads.cend(),
                             [&path](const auto& load) { return load.first.filePath == path; }))
                return false;
            for (qint64 id = 1; id <= road->lastRequestId(); ++id)
                if (!t.answered.contains(id))
                    return false;
            return true;
        };
        ASSERT_TRUE(waitFor(over));
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor(over));
    };
}
// Both halves show the file selected, as it is read apart (see expectShowsTheFileSelected).
Step showsTheFileSelected() {
    return [](SplitViewRoad& t) { t.expectShowsTheFileSelected(); };
}
// The window moved onto a display with this profile, and rested there.
Step displayBecomes(const char* profile) {
    return [=](SplitViewRoad& t) { t.display.setProfile(QString::fromLatin1(profile)); };
}
// Every processing result delivered so far arrives once more, in the order it came: all of them late.
Step resultsArriveAgain() {
    return [](SplitViewRoad& t) {
        ImageProcessor* processor = t.view.previewPipeline()->imageProcessor();
        const auto earlier = t.results;
        for (const auto& [proof, result] : earlier) {
            if (proof)
                emit processor->previewReady(result);
            else
                emit processor->originalReady(result);
        }
    };
}
// Every load of another image than the one selected now, read or failed, arrives once more in the order it came: all
// of them late, as a large file selected before ends after the user has clicked another. (A load of the image
// selected is taken whenever it comes, also a second one.)
Step loadsBeforeArriveAgain() {
    return [](SplitViewRoad& t) {
        ImageLoader* loader = t.view.previewPipeline()->imageLoader();
        const auto earlier = t.loads;
        for (const auto& [data, why] : earlier) {
            if (data.filePath == t.view.currentImagePath())
                continue;
            if (why.isEmpty())
                emit loader->imageReady(data);
            else
                emit loader->imageLoadFailed(data.filePath, why);
        }
    };
}
// What both halves show the moment the original half has arrived (and its proof was asked for).
Step whenTheOriginalArrives(const Seen& seen) {
    return [=](SplitViewRoad& t) {
        QObject::connect(
            t.view.previewPipeline()->imageProcessor(), &ImageProcessor::originalReady, &t.view,
            [&t, seen](const ImageProcessResult&) { t.expectSeen(seen); }, Qt::SingleShotConnection);
    };
}
// The step, right after the loaded image has arrived and its original half was asked for.
Step onceLoaded(const Step& step) {
    return [=](SplitViewRoad& t) { t.afterNextLoad([&t, step] { step(t); }); };
}

constexpr bool on = true;
constexpr bool off = false;
const QString none;

const Seen shown{Shows::Original, Shows::Proof, off, off, none, none, on};
const Seen loading{Shows::Nothing, Shows::Nothing, on, on, none, none, off};
const Seen empty{Shows::Nothing, Shows::Nothing, off, off, none, none, off};
const Seen proofAwaited{Shows::Original, Shows::Earlier, off, on, none, none, off};
const Seen bothConverting{Shows::Earlier, Shows::Earlier, on, on, none, none, off};
const Seen loadFailed{Shows::Nothing, Shows::Nothing, off, off, cannotLoad, cannotLoad, off};
const Seen conversionFailed{Shows::Nothing, Shows::Nothing, off, off, cannotConvert, cannotConvert, off};
const Seen proofFailed{Shows::Original, Shows::Nothing, off, off, none, cannotConvert, off};

const Sequence sequences[] = {
    // Selecting.
    {"Selected_TheThumbnailUnderBothSpinners",
     {selectWithThumbnail("a.png")},
     {Shows::Thumbnail, Shows::Thumbnail, on, on, none, none, off}},
    {"Selected_SpinnersOverEmptyHalvesWithoutAThumbnail", {select("a.png")}, loading},
    {"Selected_TheOriginalThenItsProof", {select("a.png"), settled()}, shown},
    {"Selected_TheOriginalFirstUnproofedOnBothSidesWhileTheProofIsConverted",
     {whenTheOriginalArrives({Shows::Original, Shows::Original, off, on, none, none, off}), select("a.png"), settled()},
     shown},
    {"SelectedAnother_TheImageBeforeGoesAtOnce", {select("a.png"), settled(), select("b.png")}, loading},
    {"SelectedAnother_ItsOwnHalves", {select("a.png"), settled(), select("b.png"), settled()}, shown},
    {"SelectedAgain_NothingIsConvertedAgain", {select("a.png"), settled(), select("a.png")}, shown},
    {"SelectedAgainWhileLoading_ItGoesOnLoading", {select("a.png"), select("a.png")}, loading},
    {"SelectedWhileAnotherLoads_OnlyTheLastIsShown", {select("a.png"), select("b.png"), settled()}, shown},

    // Changing the output.
    {"OutputChanged_TheProofIsAwaitedOverTheOldOne", {select("a.png"), settled(), pick("sRGB")}, proofAwaited},
    {"OutputChanged_ItsProof", {select("a.png"), settled(), pick("sRGB"), settled()}, shown},
    {"OutputChangedTwice_TheSecondsProof",
     {select("a.png"), settled(), pick("sRGB"), pick("Display P3"), settled()},
     shown},
    {"OutputChangedToTheSameOrToNoProfile_NothingHappens",
     {select("a.png"), settled(), pick("Adobe RGB (1998)"), pickNoProfile()},
     shown},
    {"IntentChangedForThePress_ItsProof",
     {select("a.png"), settled(), pickPress(), settled(), pickIntent(RenderingIntent::RelativeColorimetric), settled()},
     shown},
    {"PressLeftForAnRgbOutput_TheIntentGoesBackToPerceptual",
     {select("a.png"), settled(), pickPress(), settled(), pickIntent(RenderingIntent::RelativeColorimetric), settled(),
      pick("sRGB"), settled()},
     shown},
    {"GamutWarningSwitchedOn_ItsProof", {select("a.png"), settled(), toggleGamutWarning(), settled()}, shown},
    {"GamutWarningSwitchedWhileTheOriginalIsConverted_TheProofFollowsTheSwitch",
     {onceLoaded(toggleGamutWarning()), select("a.png"), settled()},
     shown},

    // The cache of the last four proofs.
    {"CachedOutputPickedAgain_ItsProofAtOnce",
     {select("a.png"), settled(), pick("sRGB"), settled(), pick("Adobe RGB (1998)")},
     shown},
    {"CachedOutputPickedWhileAnotherIsConverted_ItStaysShown",
     {select("a.png"), settled(), pick("ProPhoto RGB"), pick("Adobe RGB (1998)"), settled()},
     shown},
    {"GamutWarningSwitchedOffAgain_TheProofWithoutItAtOnce",
     {select("a.png"), settled(), toggleGamutWarning(), settled(), toggleGamutWarning()},
     shown},
    {"FifthOutput_TheLeastRecentlyUsedProofIsConvertedAgain",
     {select("a.png"), settled(), pick("sRGB"), settled(), pick("Display P3"), settled(), pick("ProPhoto RGB"),
      settled(), pick("Rec. 2020"), settled(), pick("Adobe RGB (1998)")},
     proofAwaited},
    {"FifthOutput_TheOthersStayAtHand",
     {select("a.png"), settled(), pick("sRGB"), settled(), pick("Display P3"), settled(), pick("ProPhoto RGB"),
      settled(), pick("Rec. 2020"), settled(), pick("sRGB")},
     shown},
    {"OtherImage_ItsProofsAreNotTheCachedOnes",
     {select("a.png"), settled(), pick("sRGB"), settled(), select("b.png"), settled(), pick("Adobe RGB (1998)")},
     proofAwaited},

    // Results that arrive late.
    {"LateResults_ChangeNothingShown",
     {select("a.png"), settled(), pick("sRGB"), pick("Display P3"), settled(), resultsArriveAgain()},
     shown},
    {"LateResultsOfTheImageBefore_ChangeNothingWhileTheNextLoads",
     {select("a.png"), settled(), pick("sRGB"), settled(), select("b.png"), resultsArriveAgain()},
     loading},
    {"LateResultsOfTheImageBefore_ChangeNothingOnceTheNextIsShown",
     {select("a.png"), settled(), select("b.png"), settled(), resultsArriveAgain()},
     shown},
    // A late load is followed to its end (whatever it set off has been answered), and then the next proof too: both
    // halves show the file selected, the proof made from its own pixels.
    {"LateLoadOfTheImageBefore_IsNotTakenForTheOneShown",
     {select("a.png"), settled(), select("b.png"), settled(), loadsBeforeArriveAgain(), ranOut(),
      showsTheFileSelected(), pick("sRGB"), ranOut(), showsTheFileSelected()},
     shown},
    {"LateLoadOfTheImageBefore_IsNotTakenWhileTheNextLoads",
     {select("a.png"), settled(), onceLoaded(loadsBeforeArriveAgain()), select("b.png"), ranOut(),
      showsTheFileSelected(), pick("sRGB"), ranOut(), showsTheFileSelected()},
     shown},
    {"LateFailureOfTheImageBefore_LeavesTheOneShown",
     {select("missing.png"), settled(), select("b.png"), settled(), loadsBeforeArriveAgain()},
     shown},
    {"LateResultsWhileAProofIsAwaited_TheProofStillComes",
     {select("a.png"), settled(), pick("sRGB"), settled(), pick("ProPhoto RGB"), resultsArriveAgain(), settled()},
     shown},

    // The display.
    {"DisplayChanged_BothHalvesAreConvertedAgain",
     {select("a.png"), settled(), displayBecomes(wideDisplay)},
     bothConverting},
    {"DisplayChanged_BothHalvesForTheNewDisplay",
     {select("a.png"), settled(), displayBecomes(wideDisplay), settled()},
     shown},
    {"DisplayChangedWhileLoading_BothHalvesForTheNewDisplay",
     {select("a.png"), displayBecomes(wideDisplay), settled()},
     shown},
    {"DisplayChangedWhileTheOriginalIsConverted_BothHalvesForTheNewDisplay",
     {onceLoaded(displayBecomes(wideDisplay)), select("a.png"), settled(), pick("sRGB"), settled()},
     shown},

    // Failures.
    {"FileCannotBeRead_BothHalvesSaySo", {select("missing.png"), settled()}, loadFailed},
    {"FileCannotBeRead_TheImageBeforeIsGone",
     {select("a.png"), settled(), select("missing.png"), settled()},
     loadFailed},
    {"FileCannotBeRead_SelectingItAgainOnceItExistsShowsIt",
     {select("missing.png"), settled(), writeMissingFile(), select("missing.png"), settled()},
     shown},
    {"ProofCannotBeMade_TheOriginalStaysAndTheProofSaysSo",
     {select("a.png"), settled(), pickBrokenOutput(), settled()},
     proofFailed},
    {"ProofCannotBeMade_AnotherOutputShowsItsProof",
     {select("a.png"), settled(), pickBrokenOutput(), settled(), pick("sRGB"), settled()},
     shown},
    {"ProofCannotBeMade_ACachedOutputShowsItsProofAtOnce",
     {select("a.png"), settled(), pickBrokenOutput(), settled(), pick("Adobe RGB (1998)")},
     shown},
    {"ProofCannotBeMade_LeftAtOnceForAnother",
     {select("a.png"), settled(), pickBrokenOutput(), pick("Display P3"), settled()},
     shown},
    {"OriginalCannotBeMade_BothHalvesSaySo",
     {select("photo.dng"), settled(), saveDamagedRawWorkingSpace(), settled()},
     conversionFailed},
    {"OriginalCannotBeMade_AProofSettingOrADisplayConvertsNothing",
     {select("photo.dng"), settled(), saveDamagedRawWorkingSpace(), settled(), toggleGamutWarning(), pick("sRGB"),
      displayBecomes(wideDisplay), settled()},
     conversionFailed},
    {"OriginalCannotBeMade_AGoodWorkingSpaceShowsItAgain",
     {select("photo.dng"), settled(), saveDamagedRawWorkingSpace(), settled(), saveRawWorkingSpace("ProPhoto RGB"),
      settled()},
     shown},

    // Removing.
    {"Removed_BothHalvesEmpty", {select("a.png"), settled(), removeIt()}, empty},
    {"RemovedWhileLoading_NothingComesBack", {select("a.png"), removeIt(), settled()}, empty},
    {"Removed_LaterChangesConvertNothing",
     {select("a.png"), settled(), removeIt(), displayBecomes(wideDisplay), toggleGamutWarning(), pick("sRGB"),
      saveRawWorkingSpace("Adobe RGB (1998)"), settled()},
     empty},
    {"RemovedAfterAFailure_BothHalvesEmptyWithoutAWord", {select("missing.png"), settled(), removeIt()}, empty},

    // Camera RAW files and their working space.
    {"RawImage_ShownInTheWorkingSpace", {select("photo.dng"), settled()}, shown},
    {"RawWorkingSpaceChanged_BothHalvesAreConvertedAgain",
     {select("photo.dng"), settled(), saveRawWorkingSpace("Adobe RGB (1998)")},
     bothConverting},
    {"RawWorkingSpaceChanged_BothHalvesInTheNewOne",
     {select("photo.dng"), settled(), saveRawWorkingSpace("Adobe RGB (1998)"), settled()},
     shown},
    {"RawWorkingSpaceChanged_AnotherImageIsNotConvertedAgain",
     {select("a.png"), settled(), saveRawWorkingSpace("Adobe RGB (1998)")},
     shown},
};

class SplitViewRoadSequence : public SplitViewRoad, public ::testing::WithParamInterface<Sequence> {};

using SplitViewRoadSequences = SplitViewRoad;

TEST_P(SplitViewRoadSequence, WhatBothHalvesShow) {
    for (const Step& step : GetParam().steps) {
        step(*this);
        if (HasFatalFailure())
            return;
    }
    expectSeen(GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Road, SplitViewRoadSequence, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// Beyond what both halves show: the field, the diagram and the badges once an image is shown.
TEST_F(SplitViewRoadSequences, TheFieldNamesTheSourceProfileAndTheDiagramDrawsItsOverlays) {
    ASSERT_TRUE(showImage(file("a.png")));
    const QString description = view.loadedProfile().description;
    ASSERT_FALSE(description.isEmpty());
    const QFontMetrics metrics(view.inputProfileField->backingWidget->font());
    EXPECT_EQ(view.inputProfileField->text(), metrics.elidedText(description, Qt::ElideRight, 240 - 20));
    EXPECT_EQ(view.inputProfileField->backingWidget->toolTip(), description);
    EXPECT_EQ(view.originalView->textureWidget->sourceImage(), view.loadedImage());
    EXPECT_EQ(view.previewView->textureWidget->sourceImage(), view.loadedImage());
    // The diagram now draws outlines and samples; the image carries no credentials and none are on for exports.
    EXPECT_FALSE(graph.diagram->hideOverlays);
    EXPECT_FALSE(badgeShown(view.previewView));
    view.previewPipeline()->credentialPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(badgeShown(view.originalView));
}

TEST_F(SplitViewRoadSequences, ARawImageTakesTheNewWorkingSpaceAndKeepsItsPixels) {
    ASSERT_TRUE(showImage(file("photo.dng")));
    EXPECT_EQ(view.loadedProfile(), profileNamed("ProPhoto RGB"));
    const QImage pixels = view.loadedImage();
    saveRawWorkingSpace("Adobe RGB (1998)")(*this);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(view.loadedProfile(), profileNamed("Adobe RGB (1998)"));
    EXPECT_EQ(view.loadedImage(), pixels) << "the pixels stay";
    EXPECT_EQ(view.inputProfileField->backingWidget->toolTip(), QStringLiteral("Adobe RGB (1998)"));
}

TEST_F(SplitViewRoadSequences, SelectingTheShownImageRefitsAndDoesNothingWhileItLoads) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("refit.png"), 400, 300)));
    for (int i = 0; i < 3; ++i)
        view.onWheelZoom(SplitViewTextureWidget::wheelStep, QPointF(100, 100));
    view.onRightClicked(QPointF(30, 40));
    const KXPanZoomController::ImageViewState* state = view.panZoomState();
    ASSERT_GT(state->scale, state->fitScale);
    const qint64 samples = view.lastSampleRequestId();
    view.loadImage(view.currentImagePath(), QPixmap());
    EXPECT_FLOAT_EQ(state->scale, state->fitScale);
    EXPECT_FLOAT_EQ(state->anchorImagePos.x, 200);
    EXPECT_FLOAT_EQ(state->anchorImagePos.y, 150);
    EXPECT_GT(view.lastSampleRequestId(), samples) << "the centre is sampled";
    expectSeen(shown);

    const QString other = writeFixture(QStringLiteral("other.png"));
    view.loadImage(other, QPixmap());
    view.loadImage(other, QPixmap());
    EXPECT_EQ(view.panZoomState(), nullptr);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
}

TEST_F(SplitViewRoadSequences, ThePlaceholderIsShownFittedWhileTheImageLoads) {
    QPixmap thumbnail(160, 40);
    thumbnail.fill(Qt::darkGreen);
    view.loadImage(writeFixture(QStringLiteral("placeholder.png")), thumbnail);
    EXPECT_EQ(leftImage().size(), QSize(160, 40));
    EXPECT_EQ(rightImage().size(), QSize(160, 40));
    EXPECT_TRUE(view.originalView->textureWidget->sourceImage().isNull());
    // Fitted into a 442 x 428 half: the full width, centred vertically.
    const KXPanZoomController::RenderState& state = view.originalView->textureWidget->renderState();
    EXPECT_FLOAT_EQ(state.targetRect.width, 442);
    EXPECT_FLOAT_EQ(state.targetRect.y, (428 - 442 / 4.0f) * 0.5f);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(leftImage().size(), QSize(64, 48));
}

TEST_F(SplitViewRoadSequences, TheProofsBadgeFollowsTheContentCredentialSetting) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("badge.png"))));
    EXPECT_FALSE(badgeShown(view.previewView));
    settings()->contentCredentials.enabled = true;
    view.updatePreview();
    EXPECT_TRUE(badgeShown(view.previewView));
    view.onEmbedC2paToggled(false);
    EXPECT_FALSE(badgeShown(view.previewView));
    view.onEmbedC2paToggled(true);
    EXPECT_TRUE(badgeShown(view.previewView));
}

} // namespace
