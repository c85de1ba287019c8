#include "RenderingIntent.h"

#include <gtest/gtest.h>

namespace {

struct IntentName {
    qint32 value;
    const char* name;
};

// Any value that is not one of the four intents, including one read from a damaged file, is perceptual.
const IntentName kIntentNames[] = {
    {0, "Perceptual"},  {1, "Saturation"}, {2, "Absolute Colorimetric"}, {3, "Relative Colorimetric"},
    {-1, "Perceptual"}, {4, "Perceptual"}, {1000, "Perceptual"},
};

TEST(RenderingIntent, EnglishNames) {
    for (const auto& row : kIntentNames) {
        EXPECT_EQ(renderingIntentName(static_cast<RenderingIntent>(row.value)), QString(row.name)) << row.value;
    }
}

} // namespace
