/*
 * Pins the values KXStyle starts with: colour and font slots, metrics and English texts. The case
 * tables carry slot numbers that index style.colors and style.fonts directly, so a reordered slot
 * fails just like a changed value. The other tests check that the bundled faces load from Qt
 * resources, that defaultStyle() hands out one shared object which edits to a copy leave alone,
 * and that slots with equal defaults can be changed separately.
 */
#include "KXStyle.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

struct ColorCase {
    int slot;
    QRgb rgb;
    // QColor keeps 16 bits per channel and widens an 8-bit alpha by 257, so 15 becomes 0x0F0F and
    // 25 becomes 0x1919. At this width 0x1919 and 0x1980 differ, though both read as 25 in 8 bits.
    int alpha16;
};

// Every slot as the style's table gives it; alpha written as the colour's 16-bit alpha.
const ColorCase kColors[] = {
    {0, 0xD7172F, 0xFFFF},  {1, 0xA61121, 0xFFFF},  {2, 0xEF6577, 0xFFFF},  {3, 0xFCE0E4, 0xFFFF},
    {4, 0xFFFFFF, 0xFFFF},  {5, 0xFFFFFF, 0xFFFF},  {6, 0xF5F5F5, 0xFFFF},  {7, 0x000000, 0},
    {8, 0xFFFFFF, 0xFFFF},  {9, 0xF0F0F0, 0xFFFF},  {10, 0xDCDCDC, 0xFFFF}, {11, 0xEEEEEE, 0xFFFF},
    {12, 0xABABAB, 0xFFFF}, {13, 0xCCCCCC, 0xFFFF}, {14, 0xDCDCDC, 0xFFFF}, {15, 0x000000, 0},
    {16, 0x000000, 0xFFFF}, {17, 0x555555, 0xFFFF}, {18, 0xFFFFFF, 0xFFFF}, {19, 0xABABAB, 0xFFFF},
    {20, 0xC0C0C0, 0xFFFF}, {21, 0xFFFFFF, 0xFFFF}, {22, 0x000000, 0x0F0F}, {23, 0x000000, 0x1919},
    {24, 0x000000, 0xFFFF}, {25, 0xABABAB, 0xFFFF}, {26, 0x555555, 0xFFFF}, {27, 0xFFFFFF, 0xFFFF},
    {28, 0xFCE0E4, 0xFFFF}, {29, 0xEF6577, 0xFFFF}, {30, 0xABABAB, 0xFFFF}, {31, 0xEEEEEE, 0xFFFF},
    {32, 0xF0F0F0, 0xFFFF}, {33, 0xFFFFE1, 0xFFFF}, {34, 0x000000, 0xFFFF}, {35, 0xABABAB, 0xFFFF},
};

struct FontCase {
    int slot;
    int pointSize;
    int weight; // -1: the family's default weight
};

const FontCase kFonts[] = {{0, 23, 700}, {1, 16, 700}, {2, 11, -1},  {3, 11, 700}, {4, 9, -1},  {5, 9, -1},
                           {6, 16, 300}, {7, 13, -1},  {8, 11, 700}, {9, 16, 700}, {10, 11, -1}};

} // namespace

TEST(KXStyle, ColorSlotsHoldTheirValues) {
    const KXStyle style;
    // Stops the test before the loop can index past the end: kColors reaches slot 35.
    ASSERT_EQ(style.colors.size(), 36);
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(c.slot);
        const QColor color = style.colors[c.slot];
        // rgb() reports 0xFF in its top byte whatever the alpha, so without the mask slot 0 would
        // read 0xFFD7172F and not match 0xD7172F.
        EXPECT_EQ(color.rgb() & 0xFFFFFF, c.rgb);
        EXPECT_EQ(color.rgba64().alpha(), c.alpha16);
    }
}

TEST(KXStyle, FontSlotsAreRobotoAtTheirSizesAndWeights) {
    const KXStyle style;
    ASSERT_EQ(style.fonts.size(), 11);
    // The default weight is read from a font built without one rather than written as a number.
    // Slot 4 (-1) is then compared with this value, slot 6 with its own 300.
    const int defaultWeight = QFont(QStringLiteral("Roboto"), 9).weight();
    for (const FontCase& f : kFonts) {
        SCOPED_TRACE(f.slot);
        const QFont& font = style.fonts[f.slot];
        // family() returns the name that was asked for, even when no such font is installed;
        // whether Roboto really resolves is checked through QFontInfo in the next test.
        EXPECT_EQ(font.family(), QStringLiteral("Roboto"));
        EXPECT_EQ(font.pointSize(), f.pointSize);
        EXPECT_EQ(font.weight(), f.weight < 0 ? defaultWeight : f.weight);
        EXPECT_FALSE(font.italic());
    }
}

TEST(KXStyle, CompiledInFacesRegisterAsRoboto) {
    const char* faces[] = {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf", ":/Fonts/Roboto-SemiBold.ttf",
                           ":/Fonts/Roboto-Light.ttf", ":/Fonts/Roboto-Thin.ttf"};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(face));
        // addApplicationFont returns -1 when a face cannot be loaded; there are then no families
        // to look up, so the test ends here.
        ASSERT_GE(id, 0);
        EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Roboto")));
    }
    // QFontInfo describes the font Qt matched, not the one requested, so a fallback family would
    // show up here. By this point the loop has registered the faces.
    EXPECT_EQ(QFontInfo(KXStyle().fonts[5]).family(), QStringLiteral("Roboto"));
}

TEST(KXStyle, MetricsHoldTheirValues) {
    const KXStyle s;
    const int ints[] = {s.cornerRadius,
                        s.largeCornerRadius,
                        s.borderWidth,
                        s.thickBorderWidth,
                        s.imageBorderWidth,
                        s.fieldPadding,
                        s.controlHeight,
                        s.animationDuration,
                        s.dialogWidth,
                        s.dialogSpacing,
                        s.dialogButtonSpacing,
                        s.buttonIconSize,
                        s.buttonIconSpacing,
                        s.colorPatchCornerRadius,
                        s.colorTriggerCornerRadius,
                        s.colorSquareHandleRadius,
                        s.colorSquareHandleBorderWidth,
                        s.hueSliderInset,
                        s.hueSliderHandleThickness,
                        s.stepperWidth,
                        s.stepperInset,
                        s.numberFieldCornerRadius,
                        s.fieldCornerRadius,
                        s.segmentWidth,
                        s.switchKnobInset,
                        s.switchCheckmarkOffset,
                        s.shadowBlurRadius,
                        s.reservedMetric1,
                        s.dropdownRowHeight,
                        s.dropdownGroupRowHeight,
                        s.dropdownBackRowHeight,
                        s.dropdownPadding,
                        s.dropdownRowPadding,
                        s.dropdownIconSize,
                        s.dropdownIconSpacing,
                        s.dropdownChevronSize,
                        s.reservedMetric2,
                        s.popupBorderWidth,
                        s.popupShadowBlurRadius,
                        s.separatorRowHeight,
                        s.separatorInset,
                        s.tooltipMaxWidth,
                        s.tooltipCornerRadius};
    // Matched to ints by position alone: expected[6] is 32 because s.controlHeight is the seventh
    // entry. A metric inserted in one list must go to the same place in the other.
    const int expected[] = {4, 8,  1, 2, 0,  8, 32, 150, 450, 15, 8, 24, 5, 4,  8,  8, 2,  5, 6, 50,  6, 4,
                            0, 70, 3, 4, 15, 2, 36, 24,  36,  10, 5, 16, 8, 16, 20, 1, 10, 3, 6, 350, 4};
    ASSERT_EQ(std::size(ints), std::size(expected));
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(ints[i], expected[i]) << "integer metric " << i;

    EXPECT_EQ(s.dialogMargins, QMargins(20, 15, 20, 15));
    EXPECT_EQ(s.dialogButtonMinimumSize, QSize(100, 32));
    EXPECT_EQ(s.buttonPadding, QSize(5, 5));
    EXPECT_EQ(s.tooltipPadding, QMargins(8, 5, 8, 5));
    EXPECT_FLOAT_EQ(s.hueSliderOuterOutlineWidth, 1.5f);
    EXPECT_FLOAT_EQ(s.hueSliderInnerOutlineWidth, 1.0f);
    EXPECT_FLOAT_EQ(s.switchCheckmarkWidth, 1.5f);
    EXPECT_EQ(s.shadowOffset, QPointF(2.0, 2.0));
    EXPECT_EQ(s.popupShadowOffset, QPointF(0.0, 2.0));
    // An 8-bit alpha of 50, widened: 50 * 257 = 12850 = 0x3232.
    EXPECT_EQ(s.shadowColor.rgba64().alpha(), 0x3232);
    EXPECT_EQ(s.shadowColor.rgb() & 0xFFFFFF, 0u);
    EXPECT_TRUE(s.reservedFlag);
}

TEST(KXStyle, DefaultStyleKeepsEnglishTextsWhileACopyIsTranslated) {
    KXStyle* shared = KXStyle::defaultStyle();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, KXStyle::defaultStyle());

    // A value copy. The shared object also serves views with no style set on themselves or above
    // them, so an edit that leaked back through the copy would reach those too.
    KXStyle translated = *shared;
    translated.okText = QStringLiteral("Valider");
    translated.cancelText = QStringLiteral("Annuler");
    translated.colorPickerTitle = QStringLiteral("Choisir une couleur");
    translated.progressFormat = QStringLiteral("Progression totale : %p%");
    translated.placeholderText = QStringLiteral("Saisir le texte ici...");

    EXPECT_EQ(shared->okText, QStringLiteral("OK"));
    EXPECT_EQ(shared->cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(shared->colorPickerTitle, QStringLiteral("Select Color"));
    EXPECT_EQ(shared->colorModeNames, QStringList({"RGB", "CMYK", "HSB", "Lab"}));
    EXPECT_EQ(shared->progressFormat, QStringLiteral("%p%"));
    EXPECT_EQ(shared->placeholderText, QStringLiteral("Enter text here..."));
    EXPECT_EQ(translated.colorModeNames, shared->colorModeNames);
    EXPECT_EQ(translated.colors, shared->colors);
}

TEST(KXStyle, DropdownSlotsAreIndependentCopies) {
    KXStyle style;
    style.colors[3] = QColor(Qt::green);
    style.colors[16] = QColor(Qt::red);
    // Slots 3 and 28 start with the same colour, as do 16 and 24. Each pair needs separate
    // storage: green in slot 3 leaves 28 at 0xFCE0E4, and red in 16 leaves 24 black.
    EXPECT_EQ(style.colors[28], QColor(0xFC, 0xE0, 0xE4));
    EXPECT_EQ(style.colors[24], QColor(Qt::black));
}
