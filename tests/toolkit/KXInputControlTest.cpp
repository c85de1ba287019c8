/*
 * Drives a text field and a number field built on a line edit, through typed keys, focus changes
 * and stepper clicks. Text typed into the number field becomes a value only when the field is left
 * or Return is pressed: it is then bounded, rounded if the type asks for it, and written back as
 * text. The tests compare value, visible text and number of signals separately, because the value
 * may be more exact than its text. Clicks with modifiers need a window on screen, while most other
 * checks work on fields that are never shown.
 */
#include "KXNumberInputControl.h"
#include "KXTextInputControl.h"
#include "ToolkitTestSupport.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A field for 0 to 255 in steps of 1 that shows no decimals. The cases below show the effect of
// the value type: 0 rounds to whole numbers, 1 keeps fractions. Tests change single options on the
// returned copy before building a field.
KXNumberInputControl::Options byteOptions(int valueType = 0) {
    KXNumberInputControl::Options options;
    options.valueType = valueType;
    options.minimum = 0;
    options.maximum = 255;
    options.step = 1;
    options.decimals = 0;
    options.showStepper = true;
    return options;
}

// Types into the field as a user would and leaves it.
void typeAndLeave(KXNumberInputControl& field, const QString& text) {
    field.lineEdit->selectAll();
    QTest::keyClick(field.lineEdit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(field.lineEdit, text);
    // The field is not shown and holds no real focus, so leaving it is imitated by sending the
    // event directly. This is what makes the field take over the typed text.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field.lineEdit, &focusOut);
}

// The field shown in a window, so that clicks go through the window system with their modifiers.
struct ShownField {
    explicit ShownField(const KXNumberInputControl::Options& options)
        : field(new KXNumberInputControl(options)) {
        field->addToQWidget(&host);
        host.resize(200, 60);
        field->setFrame(QRectF(0, 0, 120, 32));
        host.show();
        // An ASSERT macro returns from its function and cannot be used in a constructor, so a
        // window that fails to appear is only recorded as a failure here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void click(QToolButton* button, Qt::KeyboardModifiers modifiers) {
        // The click goes to the native window, not to the button, so the centre must be translated
        // into coordinates of the host.
        const QPoint centre = button->mapTo(&host, button->rect().center());
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, modifiers, centre);
    }
    QWidget host;
    KXNumberInputControl* field;
};

} // namespace

// Tries three sources in turn: the default style, a style set on a parent view, and the options of
// the field, which win over both.
TEST(KXTextInputControl, PlaceholderComesFromTheStyleInForce) {
    KXTextInputControl plain{KXTextInputControl::Options()};
    EXPECT_EQ(plain.lineEdit->placeholderText(), QStringLiteral("Enter text here..."));
    plain.setPlaceholderText(QString(""));
    EXPECT_TRUE(plain.lineEdit->placeholderText().isEmpty());

    // Declared before the views that point to it. Locals are destroyed in reverse order, so the
    // fields go first, then the root, and the style last.
    KXStyle translated;
    translated.placeholderText = QStringLiteral("Saisir le texte ici...");
    // Entry 16 supplies the text colour, which appears in the style sheet as #112233.
    translated.colors[16] = QColor(0x11, 0x22, 0x33);
    KXView root;
    root.setStyle(&translated);
    KXTextInputControl field(KXTextInputControl::Options(), &root);
    EXPECT_EQ(field.lineEdit->placeholderText(), QStringLiteral("Saisir le texte ici..."));
    EXPECT_TRUE(field.lineEdit->styleSheet().contains(QStringLiteral("color: #112233;")));

    KXTextInputControl::Options chosen;
    chosen.placeholderText = QStringLiteral("Name");
    chosen.text = QStringLiteral("Ada");
    chosen.textColor = QColor(Qt::red);
    KXTextInputControl own(chosen, &root);
    EXPECT_EQ(own.lineEdit->placeholderText(), QStringLiteral("Name"));
    EXPECT_EQ(own.text(), QStringLiteral("Ada"));
    EXPECT_TRUE(own.lineEdit->styleSheet().contains(QStringLiteral("color: #ff0000;")));
    EXPECT_TRUE(own.lineEdit->styleSheet().contains(QStringLiteral("padding-left: 8px;")));
}

// Paints over a blue backdrop, so an area the field leaves unpainted shows up as blue. A
// transparent background lets it through in the centre, and an invalid border colour means no
// stroke, leaving the fill at the edge.
TEST(KXTextInputControl, PaintsOnlyTheFillAndBorderItHas) {
    struct Case {
        QColor background;
        QColor border;
        QRgb centre;
        QRgb edge;
    };
    const Case cases[] = {
        {QColor(Qt::yellow), QColor(Qt::red), qRgb(255, 255, 0), qRgb(255, 0, 0)},
        {QColor(Qt::transparent), QColor(Qt::red), qRgb(0, 0, 255), qRgb(255, 0, 0)},
        {QColor(Qt::yellow), QColor(), qRgb(255, 255, 0), qRgb(255, 255, 0)},
    };
    for (const Case& c : cases) {
        KXTextInputControl::Options options;
        options.backgroundColor = c.background;
        options.borderColor = c.border;
        KXTextInputControl field(options);
        field.setFrame(QRectF(0, 0, 150, 32));
        const QImage image = renderView(&field, Qt::blue);
        // The stroke of the rectangle from (1, 1) with pen 1 covers the pixel row and column 1 half-and-half.
        EXPECT_EQ(image.pixel(75, 16) & 0xFFFFFF, c.centre & 0xFFFFFF);
        const QRgb edge = image.pixel(75, 1);
        if (c.border.isValid()) {
            EXPECT_NE(edge & 0xFFFFFF, c.centre & 0xFFFFFF);
            // Half-covered red over blue has a red part of about 127, the lowest of the cases with
            // a border, so 120 leaves a little room for rounding.
            EXPECT_GE(qRed(edge), 120);
        } else
            EXPECT_EQ(edge & 0xFFFFFF, c.edge & 0xFFFFFF);
    }
}

TEST(KXTextInputControl, ForwardsTheLineEditsSignalsAndSizes) {
    KXTextInputControl field{KXTextInputControl::Options()};
    QSignalSpy changed(&field, &KXTextInputControl::textChanged);
    QSignalSpy finished(&field, &KXTextInputControl::editingFinished);
    QTest::keyClicks(field.lineEdit, QStringLiteral("ab"));
    QTest::keyClick(field.lineEdit, Qt::Key_Return);
    // One change per key, each carrying the whole text so far, so the last one holds "ab" and not
    // just "b".
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("ab"));
    EXPECT_EQ(finished.count(), 1);
    const QFontMetrics metrics(KXStyle::defaultStyle()->fonts[5]);
    // The height is the font height plus 12 but at least 32, so the minimum applies to fonts up to
    // 20 pixels high.
    EXPECT_EQ(field.calculateOptimalSize(), QSizeF(150, std::max(metrics.height() + 12, 32)));
    field.setFrame(QRectF(0, 0, 180, 32));
    EXPECT_EQ(field.lineEdit->geometry(), QRect(0, 0, 180, 32));
    field.setEnabled(false);
    EXPECT_FALSE(field.lineEdit->isEnabled());
}

TEST(KXNumberInputControl, StartsAtItsMinimum) {
    KXNumberInputControl field(byteOptions());
    EXPECT_EQ(field.value(), 0);
    EXPECT_EQ(field.lineEdit->text(), QStringLiteral("0"));
    auto options = byteOptions();
    options.minimum = 5;
    options.decimals = 2;
    KXNumberInputControl other(options);
    EXPECT_EQ(other.lineEdit->text(), QStringLiteral("5.00"));
}

// Each field starts at 0, and the signal count is measured from there. Typing "0" therefore emits
// nothing, while 300 is cut to 255 and emits once.
TEST(KXNumberInputControl, TypedTextIsBoundedRoundedOrRejected) {
    struct Case {
        int valueType;
        int decimals;
        const char* typed;
        double value;
        const char* text;
        int emitted;
    };
    // Rounding and display are separate: with type 0 and one decimal, 12.6 becomes the value 13
    // and is shown as "13.0".
    const Case cases[] = {
        {0, 0, "300", 255, "255", 1},    {0, 0, "", 0, "0", 0},     {0, 1, "12.6", 13, "13.0", 1},
        {1, 1, "12.4", 12.4, "12.4", 1}, {1, 0, "12", 12, "12", 1}, {0, 0, "0", 0, "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto options = byteOptions(c.valueType);
        options.decimals = c.decimals;
        KXNumberInputControl field(options);
        QSignalSpy spy(&field, &KXNumberInputControl::valueChanged);
        typeAndLeave(field, QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(field.value(), c.value);
        EXPECT_EQ(field.lineEdit->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(spy.count(), c.emitted);
    }
}

TEST(KXNumberInputControl, ReadsNumbersTheSameWayInEveryLocale) {
    // A default-constructed QLocale is a copy of the current default, kept to be put back.
    const QLocale previous;
    // German writes a comma for the decimal point and uses the point to group digits, so parsing
    // by locale would not read "12.5" as twelve and a half. It is set before the field exists, so
    // the constructor runs under it too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto options = byteOptions(1);
    options.decimals = 1;
    KXNumberInputControl field(options);
    typeAndLeave(field, QStringLiteral("12.5"));
    // Restored before the checks, so a failing one cannot leave the German default to later tests.
    QLocale::setDefault(previous);
    EXPECT_DOUBLE_EQ(field.value(), 12.5);
    EXPECT_EQ(field.lineEdit->text(), QStringLiteral("12.5"));
}

// Uses type 1 because the value must hold a fraction that its text, with no decimals, cannot show.
TEST(KXNumberInputControl, LeavingAnUntouchedFieldKeepsTheExactValue) {
    ShownField shown(byteOptions(1));
    KXNumberInputControl& field = *shown.field;
    field.setValue(12);
    QSignalSpy spy(&field, &KXNumberInputControl::valueChanged);
    // Control divides the step by ten: 12 becomes 12.1 while the text still reads "12".
    shown.click(field.plusButton, Qt::ControlModifier);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_NEAR(spy.at(0).at(0).toDouble(), 12.1, 1e-9);
    EXPECT_EQ(field.lineEdit->text(), QStringLiteral("12"));

    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field.lineEdit, &focusOut);
    // Both leaving and Return tell the field that editing is finished although nobody typed.
    // Reading the text back at that point would turn 12.1 into 12 and emit a second signal.
    QTest::keyClick(field.lineEdit, Qt::Key_Return);
    EXPECT_NEAR(field.value(), 12.1, 1e-9) << "tabbing through does not snap the value to its text";
    EXPECT_EQ(spy.count(), 1);
}

TEST(KXNumberInputControl, ShiftStepsByTenAndStopsAtTheMaximum) {
    ShownField shown(byteOptions());
    KXNumberInputControl& field = *shown.field;
    field.setValue(250);
    QSignalSpy spy(&field, &KXNumberInputControl::valueChanged);
    // With both modifiers held, Shift decides: 250 + 10 is cut to 255. A tenth of a step, or the
    // two cancelling out to 1, would not get there.
    shown.click(field.plusButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(field.value(), 255);
    shown.click(field.plusButton, Qt::ShiftModifier);
    // The second click finds the value already at the maximum, so the count stays at one.
    EXPECT_EQ(spy.count(), 1);
    shown.click(field.minusButton, Qt::NoModifier);
    EXPECT_EQ(field.value(), 254);
    EXPECT_EQ(field.lineEdit->text(), QStringLiteral("254"));
}

TEST(KXNumberInputControl, SetValueWithTheCurrentValueRestoresTheText) {
    KXNumberInputControl field(byteOptions());
    field.setValue(7);
    QSignalSpy spy(&field, &KXNumberInputControl::valueChanged);
    QSignalSpy edits(field.lineEdit, &QLineEdit::textChanged);
    // Changes only the visible text. The value is still 7, so the following setValue has no new
    // value to report but must still repair the text.
    field.lineEdit->setText(QStringLiteral("99"));
    field.setValue(7);
    EXPECT_EQ(field.lineEdit->text(), QStringLiteral("7"));
    EXPECT_EQ(spy.count(), 0);
    // The one signal counted comes from setText above.
    EXPECT_EQ(edits.count(), 1) << "refreshing the text emits none of the line edit's signals";
}

TEST(KXNumberInputControl, StepperLayout) {
    KXNumberInputControl field(byteOptions());
    field.setFrame(QRectF(0, 0, 120, 32));
    EXPECT_EQ(field.lineEdit->geometry(), QRect(0, 0, 70, 32));
    EXPECT_EQ(field.minusButton->geometry(), QRect(70, 0, 25, 32));
    // The two buttons take 25 each and leave 70 for the text. The divider lies on the last column
    // of the minus button, 70 + 25 - 1 = 94, and is inset by 6 above and below: 32 - 12 = 20.
    EXPECT_EQ(field.divider->geometry(), QRect(94, 6, 1, 20));
    EXPECT_EQ(field.plusButton->geometry(), QRect(95, 0, 25, 32));

    auto options = byteOptions();
    options.showStepper = false;
    KXNumberInputControl bare(options);
    bare.setFrame(QRectF(0, 0, 120, 32));
    EXPECT_EQ(bare.lineEdit->geometry(), QRect(0, 0, 120, 32));
    // The field itself is never shown, so isVisible would be false in either case. Only isHidden
    // tells that the button was hidden on purpose.
    EXPECT_TRUE(bare.plusButton->isHidden());
    EXPECT_TRUE(bare.divider->isHidden());
}
