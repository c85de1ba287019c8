/*
 * Tests the colour picker dialog as a whole, then the trigger that opens it and writes the chosen
 * colour back. A change made in a number field, the square, the strip or a preset has to reach the
 * other controls, the preview and selectedColor(). Fields are compared by their displayed text,
 * which is rounded, while the values behind it are not. The trigger's tests run a modal dialog, so
 * the steps inside it are scheduled before the click that opens it.
 */
#include "KXColorPatch.h"
#include "KXColorPickerDialog.h"
#include "KXColorPickerTrigger.h"
#include "KXColorSquareControl.h"
#include "KXHueSliderControl.h"
#include "KXNumberInputControl.h"
#include "KXPageView.h"
#include "KXSegmentedControl.h"
#include "KXStyle.h"
#include "ToolkitTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString shown(const KXNumberInputControl* field) {
    return field->lineEdit->text();
}

// The index follows the order of the mode selector: 0 RGB, 1 CMYK, 2 HSB, 3 Lab. The texts are
// read whether or not that page is the one in front.
QStringList page(const KXColorPickerDialog& picker, int index) {
    const QList<QList<KXNumberInputControl*>> pages{
        {picker.redField, picker.greenField, picker.blueField},
        {picker.cyanField, picker.magentaField, picker.yellowField, picker.blackField},
        {picker.hueField, picker.saturationField, picker.brightnessField},
        {picker.lightnessField, picker.aField, picker.bField}};
    QStringList texts;
    for (const KXNumberInputControl* field : pages[index]) {
        texts << shown(field);
    }
    return texts;
}

// Types a value into a field as the user does: the text, then Return.
void type(KXNumberInputControl* field, const QString& text) {
    // setText() clears the line edit's modified flag, which real typing would set, so it is put
    // back before the end of editing is signalled.
    field->lineEdit->setText(text);
    field->lineEdit->setModified(true);
    emit field->lineEdit->editingFinished();
}

} // namespace

TEST(KXColorPicker, RedInEveryModel) {
    KXColorPickerDialog picker(QColor(255, 0, 0), KXStyle::defaultStyle());
    EXPECT_EQ(page(picker, 0), QStringList({"255", "0", "0"}));
    EXPECT_EQ(page(picker, 1), QStringList({"0", "100", "100", "0"}));
    EXPECT_EQ(page(picker, 2), QStringList({"0", "100", "100"}));
    EXPECT_EQ(page(picker, 3), QStringList({"53", "80", "67"}));
    EXPECT_NEAR(picker.lightnessField->value(), 53.2408, 1e-3); // unrounded behind the text
    // Square marker top right, hue marker at the top.
    EXPECT_EQ(picker.squareControl->saturation(), 255);
    EXPECT_EQ(picker.squareControl->value(), 255);
    EXPECT_EQ(picker.hueSlider->hue(), 0);
    EXPECT_EQ(picker.inputPages->currentIndex(), 0);
    EXPECT_EQ(picker.modeSelector->titles(), QList<QString>({"RGB", "CMYK", "HSB", "Lab"}));
    EXPECT_TRUE(picker.previewView->backingWidget->styleSheet().startsWith("background-color: #ff0000;"));
    EXPECT_EQ(picker.selectedColor(), QColor(255, 0, 0));
    EXPECT_EQ(picker.getEffectiveOptimalSize().width(), 450);
}

TEST(KXColorPicker, TypingOnOnePageUpdatesTheOthers) {
    KXColorPickerDialog picker(QColor(255, 0, 0), KXStyle::defaultStyle());
    // Green 128 leaves 1 - 128 / 255 = 0.498 of magenta, shown as 50, and a hue of 60 * 128 / 255
    // = 30.1, shown as 30.
    type(picker.greenField, "128");
    EXPECT_EQ(page(picker, 0), QStringList({"255", "128", "0"}));
    EXPECT_EQ(page(picker, 1), QStringList({"0", "50", "100", "0"}));
    EXPECT_EQ(page(picker, 2), QStringList({"30", "100", "100"}));
    EXPECT_EQ(picker.hueSlider->hue(), QColor(255, 128, 0).hsvHue());
    EXPECT_EQ(picker.squareControl->color(), QColor::fromHsv(QColor(255, 128, 0).hsvHue(), 255, 255));
    EXPECT_TRUE(picker.previewView->backingWidget->styleSheet().startsWith("background-color: #ff8000;"));

    // Lab outside sRGB: the RGB page shows the clamped components, the Lab page keeps what was typed.
    picker.onModeButtonClicked(3);
    type(picker.lightnessField, "100");
    type(picker.aField, "128");
    type(picker.bField, "-128");
    EXPECT_EQ(page(picker, 3), QStringList({"100", "128", "-128"}));
    // This Lab colour is about (1.40, 0.54, 2.00) in RGB: red and blue are clamped to 255, and
    // green becomes 137, which is the 89 in the preview's #ff89ff.
    EXPECT_EQ(page(picker, 0), QStringList({"255", "137", "255"}));
    EXPECT_EQ(picker.selectedColor().red(), 255);
    EXPECT_EQ(picker.selectedColor().green(), 137);
    EXPECT_TRUE(picker.previewView->backingWidget->styleSheet().startsWith("background-color: #ff89ff;"));

    // The HSB page: a typed hue keeps its text even where the RGB round trip would move it.
    picker.onModeButtonClicked(2);
    type(picker.hueField, "200");
    type(picker.saturationField, "50");
    EXPECT_EQ(page(picker, 2)[0], "200");
    EXPECT_EQ(picker.hueSlider->hue(), 200);
}

TEST(KXColorPicker, GreyPresetKeepsTheHue) {
    KXColorPickerDialog picker(QColor(0, 0, 255), KXStyle::defaultStyle());
    ASSERT_EQ(picker.hueSlider->hue(), 240);
    // Grey has no hue of its own. The HSB field shows 0 for it, but strip and square stay at 240,
    // so the user can raise the saturation again and be back at blue.
    picker.onSwatchClicked(QColor(128, 128, 128));
    EXPECT_EQ(page(picker, 0), QStringList({"128", "128", "128"}));
    EXPECT_EQ(page(picker, 2), QStringList({"0", "0", "50"}));
    EXPECT_EQ(picker.hueSlider->hue(), 240);
    EXPECT_EQ(picker.squareControl->hue(), 240);
    EXPECT_EQ(picker.squareControl->saturation(), 0);
}

TEST(KXColorPicker, SquareAndStripDriveTheFields) {
    KXColorPickerDialog picker(QColor(255, 0, 0), KXStyle::defaultStyle());
    // Frames of known size make the clicks below land on known values; the dialog itself is never
    // shown.
    picker.squareControl->setFrame(QRectF(0, 0, 180, 180));
    picker.hueSlider->setFrame(QRectF(0, 0, 25, 180));
    QTest::mouseClick(picker.squareControl->backingWidget, Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(picker.hueSlider->hue(), 0); // the square moves saturation and brightness only
    // The click gives saturation 127 and brightness 128 of 255, which is 49.8 and 50.2 percent;
    // both show as 50.
    EXPECT_EQ(page(picker, 2), QStringList({"0", "50", "50"}));

    QTest::mouseClick(picker.hueSlider->backingWidget, Qt::LeftButton, {}, QPoint(12, 90));
    // Row 90 of the strip is (90 - 5) / 170 * 359 = 179.5, cut to 179. The square takes over the
    // hue and keeps its saturation and brightness.
    EXPECT_EQ(picker.squareControl->hue(), 179);
    EXPECT_EQ(page(picker, 2), QStringList({"179", "50", "50"}));
    const QColor expected = QColor::fromHsv(179, 127, 128).toRgb();
    // Compared as 8-bit components, because QColor holds 16 bits for each and its equality would
    // also see differences too small to matter here.
    EXPECT_EQ(picker.selectedColor().red(), expected.red());
    EXPECT_EQ(picker.selectedColor().green(), expected.green());
    EXPECT_EQ(picker.selectedColor().blue(), expected.blue());
}

namespace {

// Runs `steps` against the picker the trigger shows, then ends it with OK or Cancel.
void whileOpen(KXColorPickerTrigger& trigger, std::function<void(KXColorPickerDialog*)> steps, bool accept) {
    // The click that follows blocks in the dialog's event loop, and that loop is what fires this
    // timer; the call therefore has to come before the click. `steps` and `accept` are copied
    // since they are used after this function has returned, whereas the trigger is referenced and
    // has to outlive the dialog.
    QTimer::singleShot(0, [&trigger, steps, accept] {
        KXColorPickerDialog* picker = trigger.openDialog();
        ASSERT_NE(picker, nullptr);
        steps(picker);
        accept ? picker->accept() : picker->reject();
    });
}

} // namespace

TEST(KXColorPickerTrigger, WritesAcceptedChangesOnly) {
    QWidget window;
    KXColorPickerTrigger trigger;
    trigger.addToQWidget(&window);
    trigger.setFrame(QRectF(0, 0, 32, 32));
    // The patch fills the trigger, so its clicked signal stands for a click on the trigger; the
    // tests below emit it directly.
    EXPECT_EQ(trigger.patch()->frame, QRectF(0, 0, 32, 32));
    EXPECT_EQ(trigger.patch()->cornerRadius(), 8);
    QSignalSpy spy(&trigger, &KXColorPickerTrigger::colorChanged);

    // Without a pointer a click does nothing (no dialog: the test would hang otherwise).
    emit trigger.patch()->clicked(Qt::white);
    EXPECT_EQ(spy.count(), 0);

    QColor colour(10, 20, 30);
    // From here on the trigger reads and writes this variable, and the patch takes over its colour
    // at once.
    trigger.setColorPointer(&colour);
    EXPECT_EQ(trigger.patch()->color(), colour);

    whileOpen(
        trigger, [](KXColorPickerDialog*) {}, true); // OK without a change: silent
    emit trigger.patch()->clicked(colour);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(colour, QColor(10, 20, 30));

    // The preset changes the colour inside the dialog only; Cancel leaves both the variable and
    // the signal count untouched.
    whileOpen(
        trigger, [](KXColorPickerDialog* p) { p->onSwatchClicked(Qt::red); }, false); // Cancel
    emit trigger.patch()->clicked(colour);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(colour, QColor(10, 20, 30));

    whileOpen(
        trigger, [](KXColorPickerDialog* p) { p->onSwatchClicked(QColor(0, 128, 128)); }, true);
    emit trigger.patch()->clicked(colour);
    // The one signal in the whole test: it takes both OK and a colour that differs from the old
    // one.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(colour, QColor(0, 128, 128));
    EXPECT_EQ(trigger.patch()->color(), QColor(0, 128, 128));
    // Once the dialog has ended, the trigger no longer reports it as open.
    EXPECT_EQ(trigger.openDialog(), nullptr);
}
