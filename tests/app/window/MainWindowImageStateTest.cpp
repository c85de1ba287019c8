// What the main window does around the image on screen and the room it has: a window lower and narrower than its
// layout keeps every control whole while the graph and the preview give way; a load that fails after a good one
// leaves nothing of the good one in the graph and nothing to export.
#include "CIEGraphWidget.h"
#include "ColorServicesWrapper.h"
#include "DialogResponder.h"
#include "ExportSettingsWidget.h"
#include "IccFile.h"
#include "KXButton.h"
#include "KXDialogContentView.h"
#include "KXTextInputControl.h"
#include "MainWindow.h"
#include "ProfileService.h"
#include "SettingsArea.h"
#include "SplitView.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"
#include "WindowTestSupport.h"
#include "cmyk/CmykImageWriter.h"
#include "svgwidget.h"
#include "tCM_ColorImageIF.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowImageState : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WindowTest::services(); }

    // The window on screen, every dialog it opens answered (the strip's report of a file it cannot open).
    void showAnsweringDialogs(MainWindow& window) {
        responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented&) { view->accept(); });
        window.resize(1280, 800);
        window.show();
    }

    DialogResponder responder;
};

QRect inWindow(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

} // namespace

TEST_F(MainWindowImageState, ALowNarrowWindowKeepsEveryControlAndTheGraphAndPreviewGiveWay) {
    QTemporaryDir folder;
    WindowTest::settings()->exportFolder = folder.path();
    MainWindow window;
    // As on a screen with less room than the layout was made for.
    window.setMinimumSize(QSize(0, 0));
    window.show();
    const int menu = window.menuBar()->sizeHint().height();
    const struct { QSize central; } cases[] = {{{1280, 768}}, {{1260, 640}}, {{1090, 580}}, {{900, 500}}};
    for (const auto& c : cases) {
        window.resize(c.central + QSize(0, menu));
        QCoreApplication::processEvents();
        window.resize(window.size() + (c.central - window.centralWidget()->size()));
        QCoreApplication::processEvents();
        SCOPED_TRACE(testing::Message() << c.central.width() << " x " << c.central.height());
        const QRect central = window.centralWidget()->rect();
        const QRectF settings = window.settingsArea->frame;
        EXPECT_GE(settings.height() + 0.5, window.settingsArea->neededHeight()) << "the settings column is whole";
        EXPECT_EQ(settings.bottom(), central.height() - 10.0);
        for (const KXButton* button :
             {window.exportSettingsWidget->exportImageButton, window.exportSettingsWidget->exportAllButton})
            EXPECT_TRUE(window.rect().contains(inWindow(button->backingWidget, &window)))
                << "Export and Export all are in the window";
        EXPECT_EQ(window.thumbnailsArea->frame.height(), 180) << "the strip keeps its height";
        EXPECT_EQ(window.splitViewArea->frame.height(), central.height() - 20 - 180 - 18) << "the preview gives way";
        EXPECT_EQ(window.cieGraphArea->frame.y() + window.cieGraphArea->frame.height() + 18, settings.y());
        EXPECT_LE(window.cieGraphArea->frame.height(), 380);
    }
    // Where there is room the layout is the one it was made for.
    window.resize(QSize(1280, 768 + menu));
    QCoreApplication::processEvents();
    window.resize(window.size() + (QSize(1280, 768) - window.centralWidget()->size()));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.cieGraphArea->frame, QRectF(920, 32, 350, 380));
}

TEST_F(MainWindowImageState, AFailedLoadAfterAGoodOneClearsTheGraphAndExport) {
    QTemporaryDir folder;
    WindowTest::settings()->exportFolder = folder.path();
    const QString good = folder.filePath(QStringLiteral("good.png"));
    const QString bad = folder.filePath(QStringLiteral("bad.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 30));
    picture.setColorSpace(QColorSpace::SRgb);
    ASSERT_TRUE(picture.save(good));
    QFile text(bad);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all, only words\n");
    text.close();

    MainWindow window;
    showAnsweringDialogs(window);
    SplitView* split = window.splitView;
    svgwidget* diagram = window.cieGraphWidget->diagram;
    // The catalogue has started (and said what the empty strip allows) before the strip selects anything.
    ASSERT_TRUE(waitUntil([&] { return window.initialLoadStarted; }));
    QCoreApplication::processEvents();
    split->loadImage(good, QPixmap());
    ASSERT_TRUE(waitUntil([&] { return split->isImageLoaded() && diagram->hasOriginalSample(); }, 30000));
    emit window.thumbnailsWidget->updateExportState(true, true);
    EXPECT_FALSE(diagram->currentInputGamut().isEmpty());
    EXPECT_TRUE(window.exportSettingsWidget->exportImageButton->isEnabled());

    split->loadImage(bad, QPixmap());
    ASSERT_TRUE(waitUntil([&] { return split->currentImageFailed(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(diagram->currentInputGamut().isEmpty()) << "the good image's gamut is gone";
    EXPECT_FALSE(diagram->hasOriginalSample());
    EXPECT_FALSE(diagram->hasPreviewSample());
    EXPECT_FALSE(diagram->currentOutputGamut().isEmpty()) << "the output profile's gamut stays";
    EXPECT_FALSE(window.exportSettingsWidget->exportImageButton->isEnabled()) << "nothing of it to export";
    EXPECT_TRUE(window.exportSettingsWidget->exportAllButton->isEnabled());
    // The strip selecting it again keeps Export off; another image that loads brings it back.
    emit window.thumbnailsWidget->updateExportState(true, true);
    EXPECT_FALSE(window.exportSettingsWidget->exportImageButton->isEnabled());
    split->loadImage(good, QPixmap());
    ASSERT_TRUE(waitUntil([&] { return split->isImageLoaded(); }, 30000));
    EXPECT_TRUE(window.exportSettingsWidget->exportImageButton->isEnabled());
    EXPECT_FALSE(diagram->currentInputGamut().isEmpty());
}

TEST_F(MainWindowImageState, ACmykPhotographIsDescribedByItsOwnProfile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("press.jpg"));
    std::unique_ptr<tCM_ColorImageIF> inks(
        tCM_ColorImageIF::createColorImage(48, 32, tCM_ColorProfileIF::cs_CMYK, 8, 4, 0, false));
    ASSERT_TRUE(inks);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            for (int c = 0; c < 4; ++c)
                *static_cast<unsigned char*>(inks->data(y, x, c)) = static_cast<unsigned char>(x * 4 + y * 3 + c * 50);
    const QByteArray press = IccFile::read(QStringLiteral("/usr/share/color/icc/ghostscript/ps_cmyk.icc"));
    ASSERT_FALSE(press.isEmpty());
    ASSERT_TRUE(CmykImageWriter::saveJpeg(*inks, path, press, CmykImageWriter::kJpegQuality));
    Global* global = WindowTest::services();
    const ProfileData own = global->profileService->createProfileFromEmbeddedData(press, QString());
    ASSERT_EQ(own.colorSpace, ProfileColorSpace::Cmyk);

    MainWindow window;
    showAnsweringDialogs(window);
    SplitView* split = window.splitView;
    split->loadImage(path, QPixmap());
    ASSERT_TRUE(waitUntil([&] { return split->isImageLoaded(); }, 30000));
    QCoreApplication::processEvents();
    // Shown from its own inks, and described by the profile they are in.
    EXPECT_EQ(split->loadedProfile(), own);
    EXPECT_EQ(split->inputProfileField->backingWidget->toolTip(), own.description);
    const QPolygonF expected(
        global->colorServicesWrapper->readGamutExperimental(own, RenderingIntent::RelativeColorimetric));
    EXPECT_GT(expected.size(), 3) << "a press gamut, not a triangle of primaries";
    EXPECT_EQ(window.cieGraphWidget->diagram->currentInputGamut(), expected);
}
