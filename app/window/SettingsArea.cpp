/*
 * Builds the settings column and places its parts by hand. The constructor creates the children,
 * layoutSubviews pins the preview panel to the top and the page view to the bottom, and
 * neededHeight gives the least height at which the two do not overlap.
 */
#include "SettingsArea.h"

#include "AppConfig.h"
#include "ExportProgressWidget.h"
#include "ExportSettingsWidget.h"
#include "KXPageView.h"
#include "KXSeparatorLine.h"
#include "PreviewSettingsWidget.h"

#include <algorithm>

SettingsArea::SettingsArea(KXView* parent)
    : KXView(parent) {
    const AppConfig* config = AppConfig::shared();
    previewSettingsWidget = new PreviewSettingsWidget(this);
    pageView = new KXPageView(this);
    separator = new KXSeparatorLine(Qt::Horizontal, this);
    separator->setMargins(config->panelPadding, 0);
    exportSettingsWidget = new ExportSettingsWidget(this);
    // The order of the addView calls sets the page numbers that the main window switches between
    // when an export starts and finishes.
    pageView->addView(exportSettingsWidget);
    exportProgressWidget = new ExportProgressWidget(this);
    pageView->addView(exportProgressWidget);
}

double SettingsArea::neededHeight() const {
    return previewSettingsWidget->getEffectiveOptimalSize().height() + AppConfig::shared()->panelSpacing +
           pageView->getEffectiveOptimalSize().height();
}

void SettingsArea::layoutSubviews() {
    KXView::layoutSubviews();
    const AppConfig* config = AppConfig::shared();
    const int w = width();
    const int h = height();
    const double panelHeight = previewSettingsWidget->getEffectiveOptimalSize().height();
    const double pageOptimalHeight = pageView->getEffectiveOptimalSize().height();
    previewSettingsWidget->setFrame(QRectF(0, 0, w, panelHeight));
    // Centred in the gap: with a spacing of 20 and a thickness of 2, the line starts 9 below the
    // panel.
    separator->setFrame(QRectF(0, panelHeight + (config->panelSpacing - config->separatorThickness) * 0.5, w,
                               config->separatorThickness));
    // A column too short for both keeps the page at its optimal height, over the panel, rather than shrinking it.
    const double pageHeight = std::max(h - panelHeight - config->panelSpacing, pageOptimalHeight);
    // With a panel of 200, a spacing of 20 and an optimal page height of 250, a column of 500
    // gives the page 280 from y = 220; a column of 400 gives it 250 from y = 150.
    pageView->setFrame(QRectF(0, h - pageHeight, w, pageHeight));
}
