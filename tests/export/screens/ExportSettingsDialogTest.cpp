// The export settings dialog: what it shows of the stored choice, what Save writes and that Cancel writes nothing.
#include "ExportSettingsDialog.h"
#include "DialogResponder.h"
#include "InfoLabel.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "ProfileService.h"
#include "SameAsPreview.h"
#include "ScreensTestSupport.h"
#include "SettingsService.h"

#include <QFile>

using namespace ScreensTestSupport;

namespace {

// Every selectable item of a tree, in the order the popup lists them.
void collectLeaves(const QList<KXDropdownItem*>& items, QList<KXDropdownItem*>& leaves) {
    // Walks the tree depth first and appends to the caller's list. Entries that are not selectable
    // are left out themselves, but their children are still visited.
    for (KXDropdownItem* item : items) {
        if (item->type == KXDropdownItem::Item && item->children.isEmpty())
            leaves.append(item);
        collectLeaves(item->children, leaves);
    }
}

// Returns the first leaf whose text matches exactly, or nullptr. The search covers nested groups
// too, so a test needn't know which group holds a profile.
KXDropdownItem* leafWithText(const KXDropdown* dropdown, const QString& text) {
    QList<KXDropdownItem*> leaves;
    collectLeaves(dropdown->items(), leaves);
    for (KXDropdownItem* item : leaves) {
        if (item->text() == text)
            return item;
    }
    return nullptr;
}

// With nothing selected the placeholder makes a comparison fail with a readable message instead of
// dereferencing a null item.
QString selectedText(const KXDropdown* dropdown) {
    return dropdown->selectedItem() ? dropdown->selectedItem()->text() : QStringLiteral("<none>");
}

// The user picks an item in the popup.
void pick(KXDropdown* dropdown, const QString& text) {
    // A missing item ends this helper but not the test, which goes on with the old selection. The
    // choice is handed to the slot for popup selections, so no popup has to be opened.
    KXDropdownItem* item = leafWithText(dropdown, text);
    ASSERT_NE(item, nullptr) << qPrintable(text);
    dropdown->onPopupItemSelected(item);
}

// Returns an empty array when the file can't be opened. A caller that compares two results has to
// check that the first is not empty, or two failed reads would count as equal.
QByteArray configBytes() {
    QFile file(settings()->getConfigFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using ExportSettings = ScreensTest;

// Starts from the fixture's settings, where both flags are set, and saves without changing
// anything. The fixed color space and intent behind the flags must survive that.
TEST_F(ExportSettings, BothFlagsSetOpenOnSameAsPreviewAndSaveKeepsThem) {
    ExportSettingsDialog dialog;
    EXPECT_EQ(selectedText(dialog.colorSpaceDropdown), QStringLiteral("Same as preview"));
    EXPECT_EQ(selectedText(dialog.intentDropdown), QStringLiteral("Same as preview"));
    EXPECT_EQ(dialog.titleLabel->text(), QStringLiteral("Export Settings"));
    // The two labels' information buttons, then the action row.
    EXPECT_EQ(DialogResponder::buttonTexts(&dialog), (QStringList{"", "", "Cancel", "Save"}));

    DialogResponder responder;
    // The handler is set before present(), which returns only when the dialog is closed. The
    // result tells the buttons apart: true after Save, false after Cancel.
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented&) {
        DialogResponder::clickButton(view, QStringLiteral("Save"));
    });
    EXPECT_TRUE(dialog.present(nullptr, QStringLiteral("Export Settings")));
    // A second SettingsService shows what reached the config file; settings() would also show a
    // change that was made only in memory.
    const SettingsService stored;
    EXPECT_TRUE(stored.usePreviewColorSpaceForExport);
    EXPECT_TRUE(stored.usePreviewIntentForExport);
    EXPECT_EQ(stored.exportColorSpace, catalogueProfile(QStringLiteral("sRGB")));
    EXPECT_EQ(stored.exportIntent, RenderingIntent::RelativeColorimetric);
}

TEST_F(ExportSettings, FixedChoicesAreShownAndSaveWritesThePickedOnes) {
    // These changes are made in memory only, which is enough because the dialog takes its
    // selection from settings().
    settings()->usePreviewColorSpaceForExport = false;
    settings()->usePreviewIntentForExport = false;
    settings()->exportIntent = RenderingIntent::Saturation;
    {
        ExportSettingsDialog dialog;
        EXPECT_EQ(selectedText(dialog.colorSpaceDropdown), QStringLiteral("sRGB"));
        EXPECT_EQ(selectedText(dialog.intentDropdown), QStringLiteral("Saturation"));
        pick(dialog.colorSpaceDropdown, QStringLiteral("ProPhoto RGB"));
        pick(dialog.intentDropdown, QStringLiteral("Absolute Colorimetric"));
        // Called directly, without present(), so no responder is needed to press a button.
        dialog.saveAndClose();
    }
    const SettingsService stored;
    EXPECT_FALSE(stored.usePreviewColorSpaceForExport);
    EXPECT_FALSE(stored.usePreviewIntentForExport);
    EXPECT_EQ(stored.exportColorSpace, catalogueProfile(QStringLiteral("ProPhoto RGB")));
    EXPECT_EQ(stored.exportIntent, RenderingIntent::AbsoluteColorimetric);

    // "Same as preview" sets the flags and keeps the fixed values for later.
    ExportSettingsDialog again;
    // Starts from the fixed choices saved just before, so the checks below can tell kept values
    // from defaults: ProPhoto RGB and Absolute Colorimetric, not sRGB and Relative Colorimetric.
    pick(again.colorSpaceDropdown, QStringLiteral("Same as preview"));
    pick(again.intentDropdown, QStringLiteral("Same as preview"));
    again.saveAndClose();
    EXPECT_TRUE(settings()->usePreviewColorSpaceForExport);
    EXPECT_TRUE(settings()->usePreviewIntentForExport);
    EXPECT_EQ(settings()->exportColorSpace, catalogueProfile(QStringLiteral("ProPhoto RGB")));
    EXPECT_EQ(settings()->exportIntent, RenderingIntent::AbsoluteColorimetric);
    settings()->usePreviewColorSpaceForExport = false;
    // With the flag cleared a new dialog falls back to the fixed profile, which is why saving
    // "Same as preview" must not overwrite it.
    ExportSettingsDialog third;
    EXPECT_EQ(selectedText(third.colorSpaceDropdown), QStringLiteral("ProPhoto RGB")) << "comes back when cleared";
}

TEST_F(ExportSettings, AStoredProfileMissingFromTheListIsKeptUnlessTheUserChangesIt) {
    // Takes a real profile as the base, so that the other fields are valid, then changes path and
    // description so that it matches no profile in the list. The new path names a file that this
    // test doesn't create.
    ProfileData gone = ProfileService::createProfileData(QStringLiteral("/usr/share/color/icc/sRGB.icc"),
                                                         ProfileOrigin::UserColorSync);
    gone.path = folder.filePath(QStringLiteral("Removed Printer.icc"));
    gone.description = QStringLiteral("Removed Printer");
    settings()->usePreviewColorSpaceForExport = false;
    settings()->exportColorSpace = gone;
    ASSERT_TRUE(settings()->save());
    {
        ExportSettingsDialog dialog;
        // Shown as stored, not as "Same as preview".
        EXPECT_EQ(selectedText(dialog.colorSpaceDropdown), QStringLiteral("Removed Printer"));
        // The item added for the missing profile must not push "Same as preview" out of first
        // place.
        EXPECT_EQ(dialog.colorSpaceDropdown->items().at(0)->text(), QStringLiteral("Same as preview"));
        dialog.saveAndClose();
    }
    SettingsService stored;
    EXPECT_FALSE(stored.usePreviewColorSpaceForExport);
    // Saving an untouched dialog must write the missing profile back whole, not replace it with a
    // listed one.
    EXPECT_EQ(stored.exportColorSpace, gone);

    ExportSettingsDialog dialog;
    pick(dialog.colorSpaceDropdown, QStringLiteral("Display P3"));
    dialog.saveAndClose();
    // This object was filled before the second save, so it has to read the file again.
    stored.load();
    EXPECT_EQ(stored.exportColorSpace, catalogueProfile(QStringLiteral("Display P3")));

    // While "Same as preview" is chosen, a missing stored profile needs no item of its own.
    settings()->usePreviewColorSpaceForExport = true;
    settings()->exportColorSpace = gone;
    ExportSettingsDialog preview;
    // The extra item exists to show the current selection. Here the flag decides the selection, so
    // the missing profile must not be offered.
    EXPECT_EQ(leafWithText(preview.colorSpaceDropdown, QStringLiteral("Removed Printer")), nullptr);
}

TEST_F(ExportSettings, ExactlyTheDefaultIntentCarriesTheSuffix) {
    // Two different defaults show that the suffix moves with the setting. Comparing the whole list
    // also fixes the order and proves that no second item has the suffix.
    for (RenderingIntent defaultIntent : {RenderingIntent::Perceptual, RenderingIntent::RelativeColorimetric}) {
        settings()->defaultIntent = defaultIntent;
        // Built inside the loop, after the default is set, so that its item texts are made with
        // that default.
        ExportSettingsDialog dialog;
        QStringList texts;
        for (const KXDropdownItem* item : dialog.intentDropdown->items())
            texts << item->text();
        if (defaultIntent == RenderingIntent::Perceptual)
            EXPECT_EQ(texts, (QStringList{"Same as preview", "Perceptual (Default)", "Saturation",
                                          "Absolute Colorimetric", "Relative Colorimetric"}));
        else
            EXPECT_EQ(texts, (QStringList{"Same as preview", "Perceptual", "Saturation", "Absolute Colorimetric",
                                          "Relative Colorimetric (Default)"}));
    }
    // The export intent is not what is compared with.
    settings()->defaultIntent = RenderingIntent::Perceptual;
    // The suffix depends on the two arguments being equal; Saturation against Perceptual gives an
    // empty string.
    EXPECT_TRUE(
        ExportSettingsDialog::checkAddDefault(RenderingIntent::Saturation, RenderingIntent::Perceptual).isEmpty());
}

TEST_F(ExportSettings, ColourSpacesAreTheGroupedListWithoutOtherProfiles) {
    ExportSettingsDialog dialog;
    QList<KXDropdownItem*> leaves;
    collectLeaves(dialog.colorSpaceDropdown->items(), leaves);
    // Keeps the loop below from passing on an empty or nearly empty list, and makes index 0 valid.
    ASSERT_GT(leaves.size(), 6);
    // The type held by an item's variant tells the choices apart: SameAsPreview for the first
    // leaf, ProfileData for the rest. The check therefore doesn't depend on the displayed text.
    EXPECT_EQ(leaves[0]->variant().metaType(), QMetaType::fromType<SameAsPreview>());
    for (int i = 1; i < leaves.size(); ++i) {
        // Has to stop the test on a wrong type, because value<ProfileData>() would then return a
        // default-constructed profile and the check of its type would mean nothing.
        ASSERT_EQ(leaves[i]->variant().metaType(), QMetaType::fromType<ProfileData>()) << i;
        EXPECT_NE(leaves[i]->variant().value<ProfileData>().type, ProfileType::Other) << qPrintable(leaves[i]->text());
    }
}

TEST_F(ExportSettings, CancelAfterChangingBothWritesNothing) {
    const QByteArray before = configBytes();
    // An unreadable file gives an empty array, and the comparison at the end would then pass
    // without having compared anything.
    ASSERT_FALSE(before.isEmpty());
    {
        ExportSettingsDialog dialog;
        pick(dialog.colorSpaceDropdown, QStringLiteral("Rec. 2020"));
        // Both dropdowns are changed first, so that there is something Cancel could wrongly write.
        pick(dialog.intentDropdown, QStringLiteral("Saturation"));
        DialogResponder responder;
        responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented&) {
            DialogResponder::clickButton(view, QStringLiteral("Cancel"));
        });
        EXPECT_FALSE(dialog.present(nullptr, QStringLiteral("Export Settings")));
    }
    // Comparing the bytes covers the whole file, not only the export settings. The checks after it
    // cover the settings in memory, and the new dialog shows that neither choice lingers.
    EXPECT_EQ(configBytes(), before);
    EXPECT_TRUE(settings()->usePreviewColorSpaceForExport);
    EXPECT_TRUE(settings()->usePreviewIntentForExport);
    ExportSettingsDialog next;
    EXPECT_EQ(selectedText(next.colorSpaceDropdown), QStringLiteral("Same as preview"));
    EXPECT_EQ(selectedText(next.intentDropdown), QStringLiteral("Same as preview"));
}

TEST_F(ExportSettings, TheInformationButtonsExplainBothChoices) {
    ExportSettingsDialog dialog;
    // No handler is set here: the test needs only the record that the responder keeps of each
    // dialog presented.
    DialogResponder responder;
    QList<InfoLabel*> labels;
    // Finds the labels by type among the stack's children, in layout order: color space first,
    // intent second. The texts checked below confirm that order.
    for (KXView* view : dialog.contentStack->subviews) {
        if (auto* label = qobject_cast<InfoLabel*>(view))
            labels.append(label);
    }
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->label->text(), QStringLiteral("Export color space"));
    EXPECT_EQ(labels[1]->label->text(), QStringLiteral("Export rendering intent"));
    // Emitting the signal stands in for a click on the information button and tests the dialog's
    // connection to it.
    emit labels[0]->infoClicked();
    emit labels[1]->infoClicked();
    // One record for each signal, in the order of emission, so index 0 belongs to the color space
    // and index 1 to the intent.
    ASSERT_EQ(responder.presented.size(), 2);
    for (const DialogResponder::Presented& shown : responder.presented) {
        EXPECT_EQ(shown.className, QStringLiteral("InfoDialog"));
        EXPECT_EQ(shown.windowTitle, QStringLiteral("Details"));
        EXPECT_EQ(shown.heading, QStringLiteral("Details"));
    }
    EXPECT_EQ(responder.presented[0].body, QStringLiteral("Select the color space for image processing and export. "
                                                          "Images will be converted to this color space from their "
                                                          "original."));
    EXPECT_EQ(
        responder.presented[1].body,
        QStringLiteral("If the color space changes, select the rendering intent used for processing and export."));
}

} // namespace
