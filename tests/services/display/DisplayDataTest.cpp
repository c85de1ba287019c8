#include "DisplayData.h"

#include <gtest/gtest.h>

TEST(DisplayData, DefaultRecordNamesNoDisplay) {
    const DisplayData display;
    EXPECT_EQ(display.id, -1);
    EXPECT_TRUE(display.name.isEmpty());
    EXPECT_TRUE(display.profilePath.isEmpty());
}

TEST(DisplayData, TextForm) {
    struct Case {
        DisplayData display;
        const char* text;
    };
    const Case cases[] = {
        {{}, "[DisplayData: Invalid]"},
        {{-1, "Named", "/p/x.icc"}, "[DisplayData: Invalid]"},
        {{0, "Studio", "/a/b/Studio Calibrated.icc"},
         "[DisplayData] ID: 0, Name: 'Studio', Profile: 'Studio Calibrated.icc'"},
        {{4294967295LL, "Unknown Display", ""}, "[DisplayData] ID: 4294967295, Name: 'Unknown Display', Profile: ''"},
        // Placeholders inside the name must stay as they are.
        {{7, "%1 %2", "/x/%3.icc"}, "[DisplayData] ID: 7, Name: '%1 %2', Profile: '%3.icc'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayDataToString(c.display).toStdString(), c.text);
}
