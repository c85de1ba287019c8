#include "RenderingIntent.h"

#include "ColorRoadPlan.h"
#include "ColorServices.h"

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

// The program's intent, its English name and the engine's ICC number agree wherever the services convert one into
// another: the name, the engine intent of the name (by prefix, case-sensitive) and the road's engine intent.
TEST(RenderingIntent, NameAndEngineIntentAgreeEverywhere) {
    const struct {
        qint32 value;
        const char* name;
        int engine;
    } rows[] = {
        {0, "Perceptual", 0},  {1, "Saturation", 2}, {2, "Absolute Colorimetric", 3}, {3, "Relative Colorimetric", 1},
        {-1, "Perceptual", 0}, {4, "Perceptual", 0},
    };
    for (const auto& row : rows) {
        const auto intent = static_cast<RenderingIntent>(row.value);
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(renderingIntentName(intent), name) << row.value;
        EXPECT_EQ(ColorServices::getRenderingIntentFromString(name), row.engine) << row.name;
        EXPECT_EQ(ColorServices::getRenderingIntentFromString(name + QStringLiteral(" (proof)")), row.engine)
            << row.name;
        EXPECT_EQ(ColorServices::getRenderingIntentFromString(name.toLower()), 1) << row.name;
        EXPECT_EQ(ColorRoadPlan::engineIntent(intent), row.engine) << row.value;
    }
}

} // namespace
