// Charts of flat patches through the real loader, processor and colour
// services, what both halves show held against LittleCMS itself: an untagged
// picture, taken as sRGB by both halves, on an sRGB display and on wide-gamut
// ones. LittleCMS converts each step in double precision, without the road's
// own choices (no white of its own for any profile), and clips it to its range
// before the next.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "KXDropdownItem.h"
#include "PatchCharts.h"
#include "ProfileService.h"
#include "ProofChainOracle.h"
#include "SettingsService.h"

#include <lcms2.h>

#include <QIcon>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace SplitViewTestSupport;
using Values = std::vector<std::array<double, 3>>;

// Pixels a patch: the chart is above the size from which the engine
// precalculates its conversions, as every photograph is.
constexpr int side = 12;
constexpr const char *adobeDisplayFile =
    "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

using Profile = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

Profile open(const QByteArray &icc) {
  return Profile(
      cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())),
      &cmsCloseProfile);
}

QString cataloguePath(const char *name) {
  return Global::shared()->profileService->resolveProfileToPath(
      profileNamed(name));
}

struct Display {
  const char *name;
  QString path;
};
std::vector<Display> displays() {
  return {{"sRGB", cataloguePath("sRGB")},
          {"Adobe RGB", QString::fromLatin1(adobeDisplayFile)},
          {"Display P3", cataloguePath("Display P3")}};
}

// The charts' colours on 0..1, as LittleCMS reads them.
std::vector<double> rgbValues() {
  std::vector<double> v;
  for (QRgb p : PatchCharts::rgbPatches())
    v.insert(v.end(), {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
  return v;
}

// LittleCMS's display values (0..255) of the charts' colours through the steps:
// from one profile to the next with an intent each.
struct Step {
  QByteArray from, to;
  cmsUInt32Number intent;
};
Values throughLcms(const std::vector<Step> &steps,
                   const std::vector<double> &values) {
  std::vector<Profile> held;
  std::vector<ProofChainOracle::Step> chain;
  for (const Step &s : steps) {
    held.push_back(open(s.from));
    held.push_back(open(s.to));
    chain.push_back(
        {held[held.size() - 2].get(), held.back().get(), s.intent, false});
  }
  const ProofChainOracle::Chain oracle(chain);
  EXPECT_TRUE(oracle.isValid());
  if (!oracle.isValid())
    return {};
  const std::vector<double> out = oracle.run(values, PatchCharts::count);
  Values rgb;
  for (int i = 0; i < PatchCharts::count; ++i)
    rgb.push_back(
        {out[3 * i] * 255.0, out[3 * i + 1] * 255.0, out[3 * i + 2] * 255.0});
  return rgb;
}

Values patches(const QImage &half) {
  const QImage image = half.convertToFormat(QImage::Format_RGB32);
  Values v;
  for (int i = 0; i < PatchCharts::count; ++i)
    v.push_back(PatchCharts::patchMean(image, i));
  return v;
}

class SplitViewSourceProfile : public SplitViewTest {
protected:
  // Shows the file, loaded afresh, on a display with this profile; the proof
  // for the output and intent.
  ::testing::AssertionResult showOn(const QString &file, const Display &on,
                                    const ProfileData &output,
                                    RenderingIntent intent) {
    view.loadImage(QString(), QPixmap());
    display.setProfile(on.path);
    const ::testing::AssertionResult picked = pick(output, intent);
    return picked ? showImage(file) : picked;
  }
  ::testing::AssertionResult pick(const ProfileData &output,
                                  RenderingIntent intent) {
    KXDropdownItem item(output.description, QVariant::fromValue(output),
                        QIcon());
    view.onOutputProfileSelected(&item);
    pickIntent(intent);
    if (settings()->previewColorSpace != output ||
        settings()->previewIntent != intent)
      return ::testing::AssertionFailure()
             << "the output or the intent was not taken";
    return ::testing::AssertionSuccess();
  }

  // The half's patches against LittleCMS's values: within `bound` (DE2000) on
  // the display.
  void expectWithin(double bound, const QImage &half, const Display &on,
                    const Values &expected, const std::string &what) {
    const PatchCharts::Differences d =
        PatchCharts::differences(readFile(on.path), patches(half), expected);
    EXPECT_LE(d.max, bound) << what << ": " << d.text().toStdString();
    std::printf("%-11s %-32s %s\n", on.name, what.c_str(),
                qPrintable(d.text()));
  }

  static SettingsService *settings() {
    return Global::shared()->settingsService;
  }

  ChosenDisplay display;
};

TEST_F(SplitViewSourceProfile, BothHalvesTakeAnUntaggedPictureAsSrgb) {
  const QString file = dir.filePath(QStringLiteral("untagged.png"));
  ASSERT_TRUE(writePng(file, PatchCharts::rgbChart(side)));
  const QByteArray srgb = readFile(cataloguePath("sRGB"));
  for (const Display &on : displays()) {
    SCOPED_TRACE(on.name);
    ASSERT_TRUE(
        showOn(file, on, profileNamed("sRGB"), RenderingIntent::Perceptual));
    const QByteArray screen = readFile(on.path);
    expectWithin(1.0, leftImage(), on,
                 throughLcms({{srgb, screen, INTENT_RELATIVE_COLORIMETRIC}},
                             rgbValues()),
                 "original");
    // A proof to the space the picture is taken to be in leaves it as it is.
    const PatchCharts::Differences halves = PatchCharts::differences(
        screen, patches(rightImage()), patches(leftImage()));
    EXPECT_LE(halves.max, 0.5) << "the proof to sRGB against the original: "
                               << halves.text().toStdString();
    if (on.path == cataloguePath("sRGB")) {
      EXPECT_EQ(leftImage().convertToFormat(QImage::Format_RGB32),
                PatchCharts::rgbChart(side))
          << "on an sRGB display nothing changes";
    }
  }
}

} // namespace
