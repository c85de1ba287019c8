// The preview's image road without any widget: what it announces, in which order, as an image is selected and the
// settings change, through the real loader, processor and colour services.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "PreviewPipeline.h"
#include "SettingsService.h"

#include <QMetaEnum>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace {

using namespace SplitViewTestSupport;
using Stage = PreviewPipeline::Stage;

SettingsService* settings() {
    return Global::shared()->settingsService;
}

// What the pipeline announced, one word per signal.
class Announcements {
public:
    // The connections belong to the pipeline and not to this object, so the recorder has to stay
    // alive as long as the pipeline can signal.
    explicit Announcements(PreviewPipeline& road) {
        // The word for a stage is the enumerator's own name, so renaming a stage changes the
        // expected texts below.
        QObject::connect(&road, &PreviewPipeline::stageChanged, &road, [this](Stage stage) {
            heard << QString::fromLatin1(QMetaEnum::fromType<Stage>().valueToKey(int(stage)));
        });
        QObject::connect(&road, &PreviewPipeline::imageArrived, &road, [this] { heard << QStringLiteral("image"); });
        QObject::connect(&road, &PreviewPipeline::reconverting, &road,
                         [this] { heard << QStringLiteral("reconverting"); });
        QObject::connect(&road, &PreviewPipeline::originalReady, &road, [this](const QImage& original) {
            heard << QStringLiteral("original");
            lastOriginal = original;
        });
        QObject::connect(&road, &PreviewPipeline::previewPending, &road,
                         [this] { heard << QStringLiteral("previewPending"); });
        QObject::connect(&road, &PreviewPipeline::previewReady, &road,
                         [this](const QImage& preview, bool fromCache, bool first) {
                             // The suffixes follow in a fixed order, for example "preview:cached"
                             // or "preview:first".
                             heard << QStringLiteral("preview") + (fromCache ? QStringLiteral(":cached") : QString()) +
                                          (first ? QStringLiteral(":first") : QString());
                             lastPreview = preview;
                         });
        QObject::connect(&road, &PreviewPipeline::failed, &road,
                         [this](const QString& message) { heard << QStringLiteral("failed:") + message; });
        QObject::connect(&road, &PreviewPipeline::previewFailed, &road,
                         [this](const QString& message) { heard << QStringLiteral("previewFailed:") + message; });
    }

    // What was announced since the last look, words separated by blanks.
    std::string take() { return std::exchange(heard, {}).join(QLatin1Char(' ')).toStdString(); }

    // Emptied by take(), so each expectation covers only what happened since the previous one. The
    // two images below are kept until the next signal replaces them.
    QStringList heard;
    QImage lastOriginal;
    QImage lastPreview;
};

class PreviewPipelineAlone : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeServices(); }
    void SetUp() override {
        // The settings service is shared by all tests in the process, so each one starts from a
        // reset.
        resetSettings();
        path = dir.filePath(QStringLiteral("alone.png"));
        ASSERT_TRUE(writePng(path, picture(64, 48), readFile(QString::fromLatin1(rommProfileFile))));
    }
    // Deselects while the recorder still exists; the members are destroyed only afterwards.
    void TearDown() override { road.select(QString()); }

    // The stage alone is not enough: it leaves Loading as soon as the image has arrived, while the
    // conversions of original and proof are still running.
    bool settled() {
        return waitFor(
            [this] { return road.stage() != Stage::Loading && !road.isOriginalPending() && !road.isPreviewPending(); });
    }

    QTemporaryDir dir;
    QString path;
    PreviewPipeline road;
    // Has to be declared after the pipeline, because its constructor connects to it.
    Announcements said{road};
};

TEST_F(PreviewPipelineAlone, AnnouncesTheOriginalThenTheProofOfTheImageSelected) {
    // Set before the selection, so that the proof follows the original without a further call.
    road.setPreviewsWanted(true);
    road.select(path);
    ASSERT_TRUE(settled());
    // Capitalised words are stages, the others are signals. The stage already moves to
    // PreviewPending before the original is handed out, and the proof is requested only after
    // that.
    EXPECT_EQ(said.take(), "Loading image OriginalPending PreviewPending original previewPending Shown preview:first");
    EXPECT_EQ(road.stage(), Stage::Shown);
    EXPECT_EQ(road.image().size(), QSize(64, 48));
    EXPECT_EQ(said.lastPreview, convertedApart(road.currentPath(), road.image(), road.profile(), true));

    // A proof setting saved anywhere reaches it through the settings; a setting that changes no proof does not.
    settings()->exportFolder = dir.path();
    settings()->save();
    EXPECT_EQ(said.take(), "");
    settings()->gamutWarningEnabled = true;
    settings()->save();
    ASSERT_TRUE(settled());
    // No ":first" this time, as this image has already had a proof.
    EXPECT_EQ(said.take(), "PreviewPending previewPending Shown preview");
    EXPECT_EQ(said.lastPreview, convertedApart(road.currentPath(), road.image(), road.profile(), true));
    settings()->gamutWarningEnabled = false;
    settings()->save();
    // Read without waiting: a cached proof is delivered before save() returns, with no pending
    // stage in between.
    EXPECT_EQ(said.take(), "preview:cached") << "the proof without the warning is at hand";

    road.select(QString());
    EXPECT_EQ(said.take(), "Empty");
    EXPECT_TRUE(road.image().isNull());
}

TEST_F(PreviewPipelineAlone, AsksForNoProofUntilProofsAreWanted) {
    road.select(path);
    ASSERT_TRUE(settled());
    // The stage stays at PreviewPending although no proof is being made. It tells what is still
    // lacking, whereas isPreviewPending() tells whether a conversion is under way, and that is why
    // settled() can return here.
    EXPECT_EQ(said.take(), "Loading image OriginalPending PreviewPending original");
    settings()->gamutWarningEnabled = true;
    settings()->save();
    // Neither the saved setting nor this direct request starts a proof while none are wanted.
    road.updatePreview();
    EXPECT_EQ(said.take(), "");
    EXPECT_FALSE(road.isPreviewPending());

    road.setPreviewsWanted(true);
    road.updatePreview();
    ASSERT_TRUE(settled());
    // The stage was PreviewPending all along, so it is not announced again. The proof counts as
    // the first because the earlier requests produced none.
    EXPECT_EQ(said.take(), "previewPending Shown preview:first");
}

TEST_F(PreviewPipelineAlone, AFileThatCannotBeReadFailsWithTheReason) {
    road.setPreviewsWanted(true);
    road.select(dir.filePath(QStringLiteral("absent.png")));
    // Waits for the stage only, yet the reason is expected as well: it has to follow in the same
    // turn of the event loop.
    ASSERT_TRUE(waitFor([this] { return road.stage() == Stage::Failed; }));
    EXPECT_EQ(said.take(), "Loading Failed failed:Could not load image data. The file does not exist.");
    // A display change or a proof setting has nothing to convert.
    road.onDisplayChanged();
    settings()->gamutWarningEnabled = true;
    settings()->save();
    EXPECT_EQ(said.take(), "");
}

} // namespace
