/*
 * Checks the debug text that the color match's dump and table routines print. Each test sets up
 * its images or matches, starts a capture that swaps in its own Qt message handler, calls the
 * routines and then reads the captured lines by index, by prefix or by number of columns. The
 * handler is a plain function, so it reaches the capture's list through a file-wide pointer.
 * Because of that shared pointer, captures have to live one after another and must not nest.
 */
#include "ColorTestProfiles.h"
#include "tCM_ColorMatch.h"

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace ColorTestProfiles;

// Non-null just while a LogCapture lives; it points into that object, which owns the list.
QStringList* gLines = nullptr;

// Replaces the normal handler during a capture, so warnings and other levels are dropped here
// instead of being passed on, and they do not disturb the line counts in the tests.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (gLines && type == QtDebugMsg)
        gLines->append(message);
}

// Collects the debug log while it lives.
class LogCapture {
public:
    // The pointer is set before the handler goes in, so the first message already finds its list.
    LogCapture() {
        gLines = &lines;
        previous = qInstallMessageHandler(collect);
    }
    // Puts the earlier handler back before the pointer is cleared. The pointer goes to null, not
    // to an outer capture's list, which is why captures must not overlap.
    ~LogCapture() {
        qInstallMessageHandler(previous);
        gLines = nullptr;
    }
    QStringList lines;

private:
    QtMessageHandler previous = nullptr;
};

// Numbers on a table row after its "NN:" index.
int columns(const QString& row) {
    // Takes what follows the first colon and skips the empty parts that column padding produces,
    // so " 1:   255.00 255.00" counts as 2.
    return int(row.section(QLatin1Char(':'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

TEST(ColorMatchDiagnostics, HexDumpOfSixteenBitImage) {
    Image image(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 16, 3, 0, false));
    // The two bytes differ, so a dump that printed them in memory order on a little-endian machine
    // would show 0201 and fail.
    const std::uint16_t v = 0x0102;
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            std::memcpy(image->data(0, x, c), &v, 2);
    LogCapture log;
    tCM_ColorMatch::dumpImage(QStringLiteral("hex"), *image);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("hex(0):  0102 0102 0102  0102 0102 0102")});
}

TEST(ColorMatchDiagnostics, HexDumpOfQImageAndEmptyInputs) {
    QImage q(2, 2, QImage::Format_RGB32);
    // RGB32 stores a 32-bit word 0xFFRRGGBB. On a little-endian machine its bytes lie in the order
    // 30 20 10 FF, which is what the dump lists.
    q.fill(0xFF102030u);
    LogCapture log;
    tCM_ColorMatch::dumpImage(QStringLiteral("q"), q);
    tCM_ColorMatch::dumpImage(QStringLiteral("none"), QImage());
    tCM_ColorMatch::dumpImage(QStringLiteral("none"), nullptr, 2, 2, 8, 3, 6, 3, 1);
    // Two rows come from the 2 x 2 image; the null QImage and the null pointer must add none.
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_EQ(log.lines[0], QStringLiteral("q(0):  30 20 10 FF  30 20 10 FF"));
    EXPECT_EQ(log.lines[1], QStringLiteral("q(1):  30 20 10 FF  30 20 10 FF"));
}

// The caller owns the returned object. The cast is unchecked and relies on the factory creating
// the concrete class.
tCM_ColorMatch* createMatch(const QString& src, const QString& dst) {
    return static_cast<tCM_ColorMatch*>(
        tCM_ColorMatchIF::createColorMatch(src, dst, W::ri_RelativeColorimetric, -1.0, -1.0));
}

TEST(ColorMatchDiagnostics, LabTableRowsAndFailedConversions) {
    // Rows give X, Y and Z. Each sums to the D50 white: 0.61 + 0.205 + 0.149 = 0.964, then 1.000
    // and 0.825, so RGB white computes to Lab 100, 0, 0.
    const double adobe[3][3] = {{0.61, 0.205, 0.149}, {0.311, 0.626, 0.063}, {0.019, 0.061, 0.745}};
    const std::vector<rgbColor> colours = {{1, 1, 1}, {1, 0, 0}, {0.5, 0.5, 0.5}};
    std::unique_ptr<tCM_ColorMatch> good(createMatch(adobeRGB, lab));
    std::unique_ptr<tCM_ColorMatch> wrongInput(createMatch(fogra39, lab)); // CMYK input: RGB -> Lab fails
    {
        LogCapture log;
        tCM_ColorMatch::testMatchColorsLab(*good, colours, 2.2, adobe);
        // Five heading lines come first, then one row for each of the three colours, so the first
        // row has index 5.
        ASSERT_EQ(log.lines.size(), 5 + 3);
        EXPECT_EQ(log.lines[0], QString());
        EXPECT_EQ(log.lines[1], QStringLiteral("*** tCM_ColorMatch::testMatchColorsLab ***"));
        EXPECT_TRUE(log.lines[3].startsWith(QStringLiteral("Num        input RGB")));
        EXPECT_TRUE(log.lines[5].startsWith(QStringLiteral(" 1:   255.00 255.00 255.00")));
        // number, input, calculated XYZ, calculated Lab, matched Lab, deltaE
        EXPECT_EQ(columns(log.lines[5]), 13);
        // The difference is the last column; below 1 means the matrix calculation and the profile
        // conversion agree on white.
        const double deltaE = log.lines[5].split(QLatin1Char(' '), Qt::SkipEmptyParts).last().toDouble();
        EXPECT_LT(deltaE, 1.0);
    }
    {
        LogCapture log;
        tCM_ColorMatch::testMatchImageLab(*wrongInput, colours, 2.2, adobe);
        ASSERT_EQ(log.lines.size(), 5 + 3);
        // Of the 13 columns, three matched Lab values and deltaE drop out when the conversion
        // fails: 13 - 4 = 9.
        EXPECT_EQ(columns(log.lines[6]), 9); // the matched columns are left out
    }
}

TEST(ColorMatchDiagnostics, MissingSystemProfilesSkipTheirChecks) {
    // Neither the Generic RGB nor the ISO coated profile exists on this system.
    ASSERT_FALSE(std::unique_ptr<CS>(CS::createProfile(CS::profileIsoCoatedCMYKPath(), false)));
    // Even with the profiles absent, the first routine prints its blank line and title, while the
    // second prints nothing.
    LogCapture log;
    tCM_ColorMatchIF::testBlackPointCompensation();
    EXPECT_EQ(log.lines,
              (QStringList{QString(), QStringLiteral("*** tCM_ColorMatch::testBlackPointCompensation ***")}));
    // The capture stays installed, so the list is emptied to count the next call's lines alone.
    log.lines.clear();
    tCM_ColorMatchIF::test();
    EXPECT_TRUE(log.lines.isEmpty());
}

TEST(ColorMatchDiagnostics, CmykImageTable) {
    std::unique_ptr<tCM_ColorMatch> match(createMatch(fogra39, lab));
    const std::vector<cmykColor> colours = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    LogCapture log;
    tCM_ColorMatch::testMatchImageCMYK(*match, colours);
    ASSERT_EQ(log.lines.size(), 3 + 2 + 3 + 2);
    EXPECT_EQ(log.lines[1], QStringLiteral("*** tCM_ColorMatch::testMatchImageCMYK ***"));
    // Ink 1.0 becomes the 16-bit full scale FFFF, so the second pixel is pure cyan.
    EXPECT_EQ(log.lines[3], QStringLiteral("hex before(0):  0000 0000 0000 0000  FFFF 0000 0000 0000"));
    EXPECT_TRUE(log.lines[4].startsWith(QStringLiteral("hex after (0):")));
    // Paper white: L 100.
    EXPECT_TRUE(log.lines[8].startsWith(QStringLiteral(" 1:     0.00   0.00   0.00   0.00   100.00")))
        << log.lines[8].toStdString();
    // Four ink values and three Lab values.
    EXPECT_EQ(columns(log.lines[9]), 7);
}

} // namespace
