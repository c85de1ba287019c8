// The preview settings panel: the intent drop-down follows the kind of output profile, every change is saved and
// announced once, and a choice that changes nothing writes nothing.
#include "SplitViewTestSupport.h"

#include "AppConfig.h"
#include "DialogResponder.h"
#include "Global.h"
#include "KXButton.h"
#include "KXColorPickerDialog.h"
#include "KXColorPickerTrigger.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXSwitch.h"
#include "MouseEvents.h"
#include "PreviewSettingsWidget.h"
#include "SettingsService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <memory>

namespace {

using namespace SplitViewTestSupport;

SettingsService* settings() {
    return Global::shared()->settingsService;
}

// Every view of the type in the tree below view.
template <class T>
QList<T*> viewsOf(KXView* view) {
    // Depth first, a view before its own descendants. The starting view itself is not included.
    QList<T*> found;
    for (KXView* sub : view->subviews) {
        if (auto* typed = qobject_cast<T*>(sub))
            found.append(typed);
        found += viewsOf<T>(sub);
    }
    return found;
}

// config.json as it is on disk.
QJsonObject savedSettings() {
    // A missing or malformed file gives an empty object, so the lookups return empty values and
    // the comparisons fail without a crash.
    return QJsonDocument::fromJson(readFile(settings()->getConfigFilePath())).object();
}

// A change is checked in up to four places: the control in the panel, the settings in memory, the
// file on disk and the number of settingsChanged signals.
class PreviewSettingsPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeServices(); }
    void SetUp() override { resetSettings(); }

    // Built after the test has arranged the settings, as the main window builds it after loading them.
    PreviewSettingsWidget& make() {
        panel = std::make_unique<PreviewSettingsWidget>();
        // Attached once the panel exists, so signals sent during its construction are not counted.
        spy = std::make_unique<QSignalSpy>(panel.get(), &PreviewSettingsWidget::settingsChanged);
        return *panel;
    }

    // With nothing selected the result is an invalid QVariant, which equals none of the intents.
    QVariant shownIntent() const {
        const KXDropdownItem* item = panel->intentDropdown->selectedItem();
        return item ? item->variant() : QVariant();
    }

    // Sends the signal of a user's choice without opening the list. The ASSERT leaves only this
    // helper when the item is absent; the calling test goes on.
    void pick(RenderingIntent intent) {
        KXDropdownItem* item = KXDropdown::findItemByData(QVariant::fromValue(intent), panel->intentDropdown->items());
        ASSERT_NE(item, nullptr);
        emit panel->intentDropdown->itemSelected(item);
    }

    // Declared before the spy, so the spy is destroyed first and does not outlive the object it
    // watches.
    std::unique_ptr<PreviewSettingsWidget> panel;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(PreviewSettingsPanel, OffersTheFourIntentsInOrderWithTheirValues) {
    make();
    const AppStrings::Options::RenderingIntents& names = AppConfig::shared()->strings.options.renderingIntents;
    const QList<KXDropdownItem*>& items = panel->intentDropdown->items();
    ASSERT_EQ(items.size(), 4);
    const QStringList texts{names.perceptual, names.saturation, names.absolute, names.relative};
    EXPECT_EQ(texts, (QStringList{"Perceptual", "Saturation", "Absolute Colorimetric", "Relative Colorimetric"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->text(), texts[i]);
        // The position in the list doubles as the enumerator's value: 0 Perceptual, 1 Saturation,
        // 2 Absolute, 3 Relative. Reordering the enumeration or the items breaks the pairing, and
        // ICC numbers the intents differently.
        EXPECT_EQ(items[i]->variant(), QVariant::fromValue(RenderingIntent(i)));
        EXPECT_TRUE(items[i]->icon().isNull());
    }
    EXPECT_EQ(spy->count(), 0) << "a stored Perceptual needs no reset";
}

TEST_F(PreviewSettingsPanel, OnlyAPrinterOutputLetsTheIntentBeChosen) {
    // Only the kind of the output profile matters to the panel.
    const auto ofKind = [](ProfileType type) {
        ProfileData profile = profileNamed("sRGB");
        profile.type = type;
        return profile;
    };
    // The last case depends on this test profile being a printer's.
    ASSERT_EQ(cmykProfile().type, ProfileType::Printer);
    struct Case {
        const char* what;
        ProfileData output;
        bool enabled;
        RenderingIntent shownAndStored;
        int announcements;
    };
    // Saturation is stored before each case. The three kinds that are not printers fall back to
    // Perceptual with one announcement; the printer keeps Saturation and announces nothing.
    const Case cases[] = {
        {"display", profileNamed("Adobe RGB (1998)"), false, RenderingIntent::Perceptual, 1},
        {"device", ofKind(ProfileType::Device), false, RenderingIntent::Perceptual, 1},
        {"other", ofKind(ProfileType::Other), false, RenderingIntent::Perceptual, 1},
        {"printer", cmykProfile(), true, RenderingIntent::Saturation, 0},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy->clear();
        settings()->previewColorSpace = c.output;
        settings()->previewIntent = RenderingIntent::Saturation;
        // Puts Saturation on disk first, so Perceptual can be found there later only if the panel
        // saved its reset itself.
        settings()->save();
        panel->updateControlsState();
        EXPECT_EQ(panel->intentDropdown->isEnabled(), c.enabled);
        EXPECT_EQ(shownIntent(), QVariant::fromValue(c.shownAndStored));
        EXPECT_EQ(settings()->previewIntent, c.shownAndStored);
        EXPECT_EQ(savedSettings().value("previewIntent").toString(), settings()->intentToString(c.shownAndStored));
        EXPECT_EQ(spy->count(), c.announcements);
        // Once reset, the next evaluation finds nothing to change.
        spy->clear();
        // The intent is Perceptual by now, or the output is a printer's, so a repeated call must
        // not announce the same reset twice.
        panel->updateControlsState();
        EXPECT_EQ(spy->count(), 0);
    }
}

TEST_F(PreviewSettingsPanel, PickingTheStoredIntentWritesNothingAndAnotherIsSavedAndAnnounced) {
    // Profile and intent are stored before the panel is built. With an output that is not a
    // printer's the panel would turn the intent into Perceptual.
    settings()->previewColorSpace = cmykProfile();
    settings()->previewIntent = RenderingIntent::RelativeColorimetric;
    settings()->save();
    make();
    EXPECT_EQ(shownIntent(), QVariant::fromValue(RenderingIntent::RelativeColorimetric));
    // An unsaved change in memory shows whether the file was written again.
    settings()->exportFormat = QStringLiteral("PNG");
    pick(RenderingIntent::RelativeColorimetric);
    EXPECT_EQ(spy->count(), 0);
    // Memory holds PNG and the file still TIFF, so nothing was written.
    EXPECT_EQ(savedSettings().value("exportFormat").toString(), QStringLiteral("TIFF"));

    pick(RenderingIntent::AbsoluteColorimetric);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(settings()->previewIntent, RenderingIntent::AbsoluteColorimetric);
    EXPECT_EQ(savedSettings().value("previewIntent").toString(), QStringLiteral("Absolute Colorimetric"));
    // A save writes all settings, so the waiting PNG reaches the file along with the intent.
    EXPECT_EQ(savedSettings().value("exportFormat").toString(), QStringLiteral("PNG"));

    // An item whose data is no intent, or none at all, changes nothing.
    KXDropdownItem stray(QStringLiteral("stray"), QVariant(QStringLiteral("not an intent")), QIcon());
    // Reading an enumeration from an unsuitable QVariant yields the value 0, which is Perceptual.
    // Without a check of the type this item would silently change the intent.
    emit panel->intentDropdown->itemSelected(&stray);
    emit panel->intentDropdown->itemSelected(nullptr);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(settings()->previewIntent, RenderingIntent::AbsoluteColorimetric);
    // Puts the format back in memory and on disk, as the service outlives this test.
    settings()->exportFormat = QStringLiteral("TIFF");
    settings()->save();
}

TEST_F(PreviewSettingsPanel, TheSwitchSavesAndAnnouncesEveryToggle) {
    make();
    EXPECT_FALSE(panel->gamutSwitch->isChecked());
    QWidget* knob = panel->gamutSwitch->backingWidget;
    // The panel was given no frame, so the switch gets its size here; the centre used for the
    // clicks then lies inside it.
    knob->resize(panel->gamutSwitch->getEffectiveOptimalSize().toSize());
    for (bool expected : {true, false, true}) {
        const QPointF centre = QRectF(knob->rect()).center();
        MouseEvents::propagate(knob, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        // The left button is the one that changed, but it is no longer held, hence NoButton for
        // the buttons still down.
        MouseEvents::propagate(knob, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(settings()->gamutWarningEnabled, expected);
        // The file is read after every toggle, so saving only at the end would not pass.
        EXPECT_EQ(savedSettings().value("gamutWarningEnabled").toBool(), expected);
    }
    EXPECT_EQ(spy->count(), 3);
}

TEST_F(PreviewSettingsPanel, ShowsTheStoredSwitchStateAndSavesAColourAcceptedInThePicker) {
    settings()->gamutWarningEnabled = true;
    make();
    EXPECT_TRUE(panel->gamutSwitch->isChecked());
    EXPECT_EQ(panel->gamutColorTrigger->fixedSize, panel->gamutColorTrigger->calculateOptimalSize());

    DialogResponder responder;
    const QColor chosen(0x12, 0xab, 0x34);
    // The handler has to be in place before the patch is clicked: it answers the dialog from
    // within that call, and the expectations follow without any waiting.
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        auto* picker = dynamic_cast<KXColorPickerDialog*>(view);
        ASSERT_NE(picker, nullptr);
        // The swatch only chooses the colour in the picker; accept() is the step that confirms it.
        picker->onSwatchClicked(chosen);
        picker->accept();
    });
    panel->gamutColorTrigger->onPatchClicked();
    EXPECT_EQ(settings()->gamutWarningColor, chosen);
    // QColor::name() gives lower case, here #12ab34, so the stored text is lowered and its case
    // does not matter.
    EXPECT_EQ(savedSettings().value("gamutWarningColor").toString().toLower(), chosen.name());
    EXPECT_EQ(spy->count(), 1);
    // The same colour accepted again is no change.
    panel->gamutColorTrigger->onPatchClicked();
    // The handler is still set and accepts the same colour, so the count stays at 1.
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(PreviewSettingsPanel, TheInformationButtonExplainsTheIntent) {
    make();
    panel->setFrame(QRectF(0, 0, 350, 160));
    DialogResponder responder;
    const QList<KXButton*> buttons = viewsOf<KXButton>(panel.get());
    // There must be exactly one button in the panel, or first() below might pick another than the
    // information button.
    ASSERT_EQ(buttons.size(), 1);
    emit buttons.first()->clicked();
    ASSERT_EQ(responder.presented.size(), 1);
    const DialogResponder::Presented& shown = responder.presented.first();
    EXPECT_EQ(shown.className, QStringLiteral("InfoDialog"));
    EXPECT_EQ(shown.windowTitle, QStringLiteral("Preview Rendering Intent"));
    EXPECT_EQ(shown.heading, QStringLiteral("Preview Rendering Intent"));
    // Only the beginning is compared, so the rest of the explanation can be reworded freely.
    EXPECT_TRUE(shown.body.startsWith(QStringLiteral("Determines how colors are converted")));
    EXPECT_EQ(shown.parent, nullptr);
    // Opening the explanation is not a change of settings.
    EXPECT_EQ(spy->count(), 0);
}

} // namespace
