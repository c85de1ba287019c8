#pragma once

#include "KXView.h"

class ExportProgressWidget;
class ExportSettingsWidget;
class KXPageView;
class KXSeparatorLine;
class PreviewSettingsWidget;

// The settings column under the CIE graph: the preview settings on top, a separator, and a page view below that
// shows the export panel (page 0) or, while an export runs, the export progress page (page 1).
class SettingsArea : public KXView {
public:
    explicit SettingsArea(KXView* parent = nullptr);

    void layoutSubviews() override;
    // The height the column needs to show the preview settings and the export page whole.
    double neededHeight() const;

    PreviewSettingsWidget* previewSettingsWidget = nullptr;
    KXPageView* pageView = nullptr;
    ExportSettingsWidget* exportSettingsWidget = nullptr;
    KXSeparatorLine* separator = nullptr;
    ExportProgressWidget* exportProgressWidget = nullptr;
};
