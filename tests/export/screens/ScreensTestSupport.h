#pragma once

#include "DialogResponder.h"
#include "ProfileData.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

class SettingsService;

// What the tests of the export screens share: the services started once (after the English translator of the screens'
// test setup), the settings put back to known values before each test, and stand-ins for the main window's thumbnail
// strip and split view.
namespace ScreensTestSupport {

SettingsService* settings();
ProfileData catalogueProfile(const QString& name);

// Known settings for every test: content credentials off and empty, the export folder `folder`, TIFF, both
// use-preview flags set, sRGB and Relative Colorimetric as the export values, Adobe RGB (1998) and Perceptual for the
// preview, Perceptual as the default intent. Saved.
void resetSettings(const QString& folder);

// A small PNG image file; its pixels differ with `seed`.
QString writeImage(const QString& folder, const QString& name, int seed);

ThumbnailData row(const QString& path, const QPixmap& thumbnail = QPixmap());

// The information that content credentials were switched off for want of a name and a website.
void expectCannotEnableMessage(const DialogResponder::Presented& presented);

// Stands in for the thumbnail strip: the two things the export panel uses of it.
class FakeStrip : public QObject {
public:
    ThumbnailModel* thumbnailModel = new ThumbnailModel(this);
    int exportStateRequests = 0;
    // What the main window does with the re-emitted state, if set.
    std::function<void()> onExportState;

    void updateImageExportState() {
        ++exportStateRequests;
        if (onExportState)
            onExportState();
    }
    void addPaths(const QStringList& paths);
};

// Stands in for the split view: the image it shows, empty while none.
class FakeSplitView : public QObject {
public:
    QString shownPath;
    QString currentImagePath() const { return shownPath; }
};

// Every test starts from known settings and has a temporary export folder.
class ScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    QTemporaryDir folder;
};

} // namespace ScreensTestSupport
