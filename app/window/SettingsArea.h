#pragma once

#include "KXView.h"

class KXPageView;
class KXSeparatorLine;

// The settings column under the CIE graph: the preview settings on top, a separator, and a page view below that
// shows the export panel (page 0) or, while an export runs, the export progress page (page 1).
class SettingsArea : public KXView {
public:
    explicit SettingsArea(KXView* parent = nullptr);

    void layoutSubviews() override;

    KXView* previewSettingsWidget = nullptr;
    KXPageView* pageView = nullptr;
    KXView* exportSettingsWidget = nullptr;
    KXSeparatorLine* separator = nullptr;
    KXView* exportProgressWidget = nullptr;
};
