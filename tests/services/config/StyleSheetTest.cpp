/*
 * Checks the style sheets that MiscServices writes for each kind of widget. Every test styles a
 * fresh widget, reads its sheet back and compares it, through rules(), with the expected text, so
 * the layout of the sheet may change but the order and values of its declarations may not. The
 * font sizes come out in pixels equal to the numbers passed in, which holds at 72 dots per inch.
 * The graphics effect is not part of a sheet and is checked on the widget itself.
 */
#include "MiscServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The sheet as a list of "selector{declarations}" with the white space that carries no meaning removed.
QStringList rules(const QString& sheet) {
    QString compact = sheet;
    // Only blanks around braces, colons and semicolons go. A blank between two selector parts, as
    // in "QComboBox QAbstractItemView", has a meaning and survives as a single one through the
    // next step.
    compact.replace(QRegularExpression(QStringLiteral("\\s*([{};:])\\s*")), QStringLiteral("\\1"));
    compact.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    // Splitting at the closing brace swallows it, so the loop puts it back: "A { x : 1; }" becomes
    // "A{x:1;}". The order of the rules is kept, which lets the tests address them by index.
    QStringList result = compact.trimmed().split(QLatin1Char('}'), Qt::SkipEmptyParts);
    for (QString& r : result)
        r = r.trimmed() + QLatin1Char('}');
    // A piece that held nothing but blanks is now a lone brace and is not a rule.
    result.removeAll(QStringLiteral("}"));
    return result;
}

} // namespace

TEST(StyleSheets, SimpleWidgetStyleAtSeventyTwoDpi) {
    QWidget widget;
    MiscServices::setSimpleWidgetStyle(&widget, QStringLiteral("QWidget"), 13, true);
    EXPECT_EQ(rules(widget.styleSheet()), QStringList{"QWidget{font-weight:700;font-size:13px;color:black;}"});
    // Qt's own parser agrees: the sheet gives the widget a 13-pixel bold font.
    widget.ensurePolished();
    // font() takes the sheet into account only once the widget is polished, which otherwise
    // happens when it is first shown; this one never is.
    EXPECT_EQ(widget.font().pixelSize(), 13);
    EXPECT_EQ(widget.font().weight(), QFont::Bold);

    QLabel label;
    // A fractional size must reach the sheet as 10.5px, and the false flag selects weight 300 in
    // place of 700.
    MiscServices::setLabelWidgetStyle(&label, 10.5f, false);
    EXPECT_EQ(rules(label.styleSheet()), QStringList{"QLabel{font-weight:300;font-size:10.5px;color:black;}"});
}

// Only the first rule depends on the flags; the pressed and disabled rules are the same in both
// cases. A button without a border still gets a border declaration, with a width of 0px.
TEST(StyleSheets, PushButtonColoursBorderAndShadow) {
    const struct {
        bool filled, border, shadow;
        const char* first;
    } cases[] = {
        {true, false, false,
         "QPushButton{background-color:#D7172F;color:white;font-weight:700;border:0px solid white;font-size:12px;}"},
        {false, true, true,
         "QPushButton{background-color:white;color:#D7172F;font-weight:700;border:1px solid #D7172F;font-size:12px;}"},
    };
    for (const auto& c : cases) {
        QPushButton button;
        // The arguments come in the order border, shadow, filled, which differs from the order of
        // the fields in the table. All are bool, so the compiler would not notice a swap.
        MiscServices::setPushButtonStyle(&button, 12, c.border, c.shadow, c.filled);
        const QStringList sheet = rules(button.styleSheet());
        EXPECT_EQ(sheet,
                  (QStringList{QString::fromLatin1(c.first), "QPushButton:pressed{background-color:lightgray;}",
                               "QPushButton:disabled{color:gray;background-color:#f0f0f0;border:1px solid #ccc;}"}));
        // Compares presence with the flag, so a shadow that was not asked for fails as much as a
        // missing one.
        EXPECT_EQ(qobject_cast<QGraphicsDropShadowEffect*>(button.graphicsEffect()) != nullptr, c.shadow);
    }
    QToolButton tool;
    // With only a size given, the tool button is black on white with no border and no shadow.
    MiscServices::setToolButtonStyle(&tool, 12);
    EXPECT_EQ(rules(tool.styleSheet()).first(),
              "QToolButton{background-color:white;color:black;font-weight:700;border:0px solid black;font-size:12px;}");
    EXPECT_EQ(tool.graphicsEffect(), nullptr);
}

TEST(StyleSheets, LineEditBorderAndAlignment) {
    QLineEdit edit;
    // The two colours are text first, then background; the last two flags are border and right
    // alignment. Without a border its width is 0px and it repeats the text colour; with one, it is
    // a fixed grey whatever the text colour. Left-aligned text gets 10px of padding in place of
    // the alignment property.
    MiscServices::setLineEditStyle(&edit, QStringLiteral("red"), QStringLiteral("white"), 14, false, true);
    EXPECT_EQ(rules(edit.styleSheet()),
              QStringList{"QLineEdit{font-weight:300;qproperty-alignment:AlignRight;background-color:white;"
                          "color:red;border:0px solid red;font-size:14px;}"});
    MiscServices::setLineEditStyle(&edit, QStringLiteral("black"), QStringLiteral("#eee"), 14, true, false);
    // Only the second sheet is left.
    EXPECT_EQ(rules(edit.styleSheet()),
              QStringList{"QLineEdit{font-weight:300;padding-left:10px;background-color:#eee;color:black;"
                          "border:1px solid #AAAAAA;font-size:14px;}"});
}

TEST(StyleSheets, ComboCheckBoxSliderAndIconLabel) {
    QComboBox combo;
    MiscServices::setComboBoxStyle(&combo, 13, 99, true);
    const QStringList comboRules = rules(combo.styleSheet());
    // An ASSERT, because the rules are addressed by index below and a shorter list would be read
    // past its end.
    ASSERT_EQ(comboRules.size(), 5);
    EXPECT_EQ(comboRules[2], "QComboBox::down-arrow{image:url(:/Icons/line_arrow.svg);width:16px;height:16px;"
                             "margin-right:25px;}");
    EXPECT_EQ(comboRules[3], "QComboBox QAbstractItemView::item{height:30px;padding:5px 10px;background-color:white;"
                             "font-weight:700;color:black;}");
    // No colour or length in this sheet contains 99, so its absence shows that the third argument
    // is not written into the sheet.
    EXPECT_FALSE(combo.styleSheet().contains(QStringLiteral("99")));

    // The same combo box is styled again on purpose: the missing down-arrow rule shows that the
    // second sheet replaces the first and is not appended to it.
    MiscServices::setSubComboBoxStyle(&combo, 13, 99);
    const QStringList subRules = rules(combo.styleSheet());
    ASSERT_EQ(subRules.size(), 4);
    EXPECT_FALSE(combo.styleSheet().contains(QStringLiteral("down-arrow")));
    EXPECT_EQ(subRules[3], "QComboBox QAbstractItemView::item:selected{background-color:#FCE0E4;color:black;}");

    QCheckBox check;
    MiscServices::setCkeckBoxStyle(&check, 13);
    const QStringList checkRules = rules(check.styleSheet());
    ASSERT_EQ(checkRules.size(), 4);
    EXPECT_EQ(checkRules[0], "QCheckBox{font-size:13px;spacing:6px;}");
    EXPECT_EQ(checkRules[3], "QCheckBox::indicator:checked{background-color:#D7172F;border:1px solid #D7172F;"
                             "image:url(:/Icons/checkmark.svg);}");

    QSlider slider;
    // The numbers belong together: the groove is 2px high and the handle reaches 7px beyond it on
    // both sides, 2 + 7 + 7 = 16, its full height. A radius of 8px, half of that, makes it round.
    MiscServices::setSliderStyle(&slider);
    EXPECT_EQ(
        rules(slider.styleSheet()),
        (QStringList{"QSlider::groove:horizontal{background:lightgrey;height:2px;border-radius:1px;margin:10px 0;}",
                     "QSlider::handle:horizontal{background:#D7172F;border:0px solid black;width:16px;"
                     "height:16px;border-radius:8px;margin:-7px 0;}",
                     "QSlider::sub-page:horizontal{background:#D7172F;height:2px;border-radius:1px;"
                     "margin:10px 0;}"}));

    QLabel label;
    // The icon is a background image, drawn once at the left edge and centred vertically. The left
    // padding of 24px keeps the text clear of it.
    MiscServices::setLabelWithIconStyle(&label, QStringLiteral(":/Icons/info.png"), 5, 6, 13, true);
    EXPECT_EQ(rules(label.styleSheet()),
              QStringList{"QLabel{font-weight:700;font-size:13px;color:black;background-image:url(:/Icons/info.png);"
                          "padding-left:24px;background-repeat:no-repeat;background-position:left center;}"});
}
