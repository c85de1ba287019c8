#include "DesktopScale.h"
#include "X11DesktopScale.h"

#include <gtest/gtest.h>

TEST(DesktopScaleTest, XftDpiIsReadFromTheResourceDatabase) {
    const struct {
        const char* resources;
        double dpi;
    } cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi: 144", 144},
        {"Xft.dpi:\t96.5\n", 96.5},
        {"Xft.dpix:\t192\nXft.antialias:\t1\n", 0}, // another resource of a similar name
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(X11DesktopScale::dotsPerInchIn(c.resources), c.dpi) << c.resources;
}

TEST(DesktopScaleTest, TheFactorIsTheDesktopsDpiOver96NeverBelowOne) {
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(0), 1.0);
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(96), 1.0);
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(120), 1.25);
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(144), 1.5);
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(192), 2.0);
    EXPECT_DOUBLE_EQ(DesktopScale::factorFor(72), 1.0);
    // Offscreen and other platforms are not asked.
    EXPECT_DOUBLE_EQ(DesktopScale::desktopDotsPerInch("offscreen"), 0.0);
}
