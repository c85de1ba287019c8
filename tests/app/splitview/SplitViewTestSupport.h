#pragma once

#include "CIEGraphWidget.h"
#include "PreviewSettingsWidget.h"
#include "ProfileData.h"
#include "SplitView.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

class FakeDisplayPlatform;
class KXDropdownItem;

// What the split view's tests share: the real services, prepared once as start-up prepares them (with the
// ghostscript CMYK profile among the user's profiles, so that a printer profile is in the catalogue), fixture files
// and a split view wired as the main window wires it.
namespace SplitViewTestSupport {

inline constexpr const char* cmykProfileFile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
inline constexpr const char* rommProfileFile = "/usr/share/color/icc/ghostscript/rommrgb.icc";

void initializeServices();
// The catalogue's record of a profile by its name, or of the CMYK printer profile.
ProfileData profileNamed(const char* name);
ProfileData cmykProfile();
// The preview settings as on a first run, saved; the preview resolution as given.
void resetSettings();

QByteArray readFile(const QString& path);
// Writes image as a PNG file that embeds the given ICC profile (none when empty).
bool writePng(const QString& path, const QImage& image, const QByteArray& icc = {});
// A picture whose every pixel differs from its neighbours.
QImage picture(int width, int height);

// The loaded image as the split view should show it now, converted apart from it by a processing task of its own:
// its original half, or its proof for the preview settings in force, on the display in force. Null for a null image.
QImage convertedApart(const QString& path, const QImage& image, const ProfileData& profile, bool proof);

// Lets queued results arrive until the condition holds; false when it did not within the time.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000);

// The display the window is on, with the profile the test chooses, as the display service sees it; once this is
// gone the machine's own displays again.
class ChosenDisplay {
public:
    ChosenDisplay();
    ~ChosenDisplay();
    ChosenDisplay(const ChosenDisplay&) = delete;
    ChosenDisplay& operator=(const ChosenDisplay&) = delete;

    // The window moved onto a display with this profile file, and rested there.
    void setProfile(const QString& path);

private:
    void reevaluate();

    std::unique_ptr<FakeDisplayPlatform> m_displays;
    QWidget m_window;
};

} // namespace SplitViewTestSupport

// A split view of 892 x 550 with its preview settings panel and CIE graph, as the main window wires them.
class SplitViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SplitViewTestSupport::initializeServices(); }

    SplitViewTest();
    ~SplitViewTest() override;

    // A fixture file in the test's folder: picture() of that size, embedding the profile file's bytes.
    QString writeFixture(const QString& name, int width = 64, int height = 48,
                         const QString& iccFile = QString::fromLatin1(SplitViewTestSupport::rommProfileFile));
    // Selects the file and waits until both halves show it (the proof arrived, interaction is on).
    ::testing::AssertionResult showImage(const QString& path);
    // Waits until the requests sent have all been answered.
    ::testing::AssertionResult settle();
    bool isShown() const;
    // As the user picks it from the output-profile drop-down.
    void pickOutputProfile(const ProfileData& profile);
    KXDropdownItem* outputItem(const ProfileData& profile) const;
    void pickIntent(RenderingIntent intent);
    // Runs once, right after the view took the next loaded image (and so asked for its original half).
    void afterNextLoad(const std::function<void()>& action);

    const QImage& leftImage() const;
    const QImage& rightImage() const;

    struct Settings {
        Settings() { SplitViewTestSupport::resetSettings(); }
    } settingsReset;
    QTemporaryDir dir;
    QWidget mainWindowStandIn;
    PreviewSettingsWidget panel;
    CIEGraphWidget graph;
    SplitView view;
};
