// The split view as built: its controls, the output-profile list and the frames it lays out.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXTextInputControl.h"
#include "KXWidgetView.h"
#include "PointSampler.h"
#include "SettingsService.h"
#include "SplitViewImageView.h"
#include "ZoomSlider.h"

#include <QLineEdit>
#include <QStackedWidget>

namespace {

using namespace SplitViewTestSupport;

// Failures here are non-fatal and carry the control's name, so one run reports every misplaced
// frame in a test instead of stopping at the first.
void expectFrame(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_EQ(actual, expected) << what;
}

// Every selectable leaf of a drop-down tree.
QList<ProfileData> leaves(const QList<KXDropdownItem*>& items) {
    // Walks the tree depth first, so profiles come back in the order the list shows them, whatever
    // group they sit in.
    QList<ProfileData> found;
    for (const KXDropdownItem* item : items) {
        // Having no children isn't enough: an entry of another type, such as an empty group, would
        // otherwise be read as a profile and yield a default-constructed ProfileData.
        if (item->children.isEmpty() && item->type == KXDropdownItem::Item)
            found.append(item->variant().value<ProfileData>());
        found += leaves(item->children);
    }
    return found;
}

using SplitViewLayout = SplitViewTest;

TEST_F(SplitViewLayout, StartsEmptyWithItsControlsOff) {
    EXPECT_TRUE(view.currentImagePath().isEmpty());
    EXPECT_FALSE(view.isInteractionEnabled());
    EXPECT_FALSE(view.zoomSlider->isEnabled());
    EXPECT_FALSE(view.fitButton->isEnabled());
    EXPECT_FALSE(view.originalView->pointSampler->isEnabled());
    EXPECT_FALSE(view.previewView->pointSampler->isEnabled());
    EXPECT_EQ(view.zoomSlider->value(), 100);
    EXPECT_EQ(view.originalLabel->text(), QStringLiteral("Original image"));
    EXPECT_EQ(view.previewLabel->text(), QStringLiteral("Preview image"));
    EXPECT_EQ(view.fitButton->text(), QStringLiteral("Fit to window"));
    EXPECT_EQ(view.fitButton->buttonStyle(), KXButton::Secondary);
    EXPECT_EQ(view.calculateOptimalSize(), QSizeF(800, 600));
    // The source-profile field shows nothing, not even the style's placeholder, and cannot be edited.
    EXPECT_TRUE(view.inputProfileField->lineEdit->placeholderText().isEmpty());
    EXPECT_TRUE(view.inputProfileField->text().isEmpty());
    EXPECT_FALSE(view.inputProfileField->lineEdit->isEnabled());
    EXPECT_EQ(view.halvesStack->count(), 1);
    EXPECT_TRUE(view.originalView->isOriginal);
    EXPECT_FALSE(view.previewView->isOriginal);
}

TEST_F(SplitViewLayout, ListsTheGroupedProfilesAndShowsThePreviewOutput) {
    const QList<ProfileData> offered = leaves(view.outputProfileDropdown->items());
    EXPECT_TRUE(offered.contains(profileNamed("sRGB")));
    EXPECT_TRUE(offered.contains(cmykProfile()));
    // Checks each offered profile, not just the two named above, and prints the description of one
    // that should have been left out.
    for (const ProfileData& profile : offered)
        EXPECT_NE(profile.type, ProfileType::Other) << profile.description.toStdString();
    const KXDropdownItem* selected = view.outputProfileDropdown->selectedItem();
    // Fatal, because the next line dereferences the selected item.
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->variant().value<ProfileData>(), Global::shared()->settingsService->previewColorSpace);
    EXPECT_EQ(view.outputProfileDropdown->contentMode(), KXDropdown::TruncateFitWidest);
    EXPECT_TRUE(view.outputProfileDropdown->tooltipsEnabled());
    EXPECT_EQ(view.outputProfileDropdown->popupMaxHeight(), 600);
    EXPECT_EQ(view.outputProfileDropdown->popupMaxWidth(), 600);
}

TEST_F(SplitViewLayout, LaysOutTheHeaderHalvesAndFooterAt892By550) {
    // The frames are read straight afterwards, so the layout is run here directly rather than left
    // to the event loop.
    view.layoutSubviews();
    // The header adds up across the width: 5 + 196 = 201, 201 + 240 = 441, a gap of 10 to 451,
    // then 647 and 887, which leaves 5 of the 892. Captions and fields differ in height but share
    // the centre line y = 32.
    expectFrame(view.originalLabel->frame, QRectF(5, 4, 196, 56), "original caption");
    expectFrame(view.inputProfileField->frame, QRectF(201, 8, 240, 48), "source profile");
    expectFrame(view.previewLabel->frame, QRectF(451, 4, 196, 56), "preview caption");
    expectFrame(view.outputProfileDropdown->frame, QRectF(647, 8, 240, 48), "output profile");
    const QSizeF button = view.fitButton->getEffectiveOptimalSize();
    // The button keeps its own optimal size and is centred in the 46 high band from 504 to 550; a
    // height of 30 would put it at y = 512.
    expectFrame(view.fitButton->frame, QRectF(1, 504 + (46 - button.height()) * 0.5, button.width(), button.height()),
                "fit button");
    expectFrame(view.zoomSlider->frame, QRectF(587, 505, 300, 44), "zoom slider");
    // The halves end at 68 + 428 = 496, 8 above the footer band.
    expectFrame(view.halvesHost->frame, QRectF(0, 68, 892, 428), "halves");
    // Geometry is relative to halvesHost, hence y = 0. Two halves of 442 and a gap of 8 fill the
    // 892.
    EXPECT_EQ(view.originalView->geometry(), QRect(0, 0, 442, 428));
    EXPECT_EQ(view.previewView->geometry(), QRect(450, 0, 442, 428));
    EXPECT_EQ(view.halfSize(), QSize(442, 428));
}

TEST_F(SplitViewLayout, KeepsBothHalvesAndThePanZoomStateTheSameSizeAtAnOddWidth) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("odd.png"))));
    // No layoutSubviews() call follows, so the new frame has to reach the halves and the pan-zoom
    // state by itself.
    view.setFrame(QRectF(0, 0, 893, 551));
    EXPECT_EQ(view.originalView->size(), view.previewView->size());
    EXPECT_EQ(view.originalView->geometry(), QRect(0, 0, 442, 429));
    // 893 - 8 = 885 doesn't divide evenly, so each half gets 442 and the spare pixel widens the
    // gap to 9: 442 + 9 + 442 = 893.
    EXPECT_EQ(view.previewView->geometry(), QRect(451, 0, 442, 429));
    const KXPanZoomController::ImageViewState* state = view.panZoomState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->viewSize.x, 442.0f);
    EXPECT_EQ(state->viewSize.y, 429.0f);
}

} // namespace
