#pragma once

#include "ContentArea.h"
#include "KXWidgetView.h"

// The band above the CIE graph with the maker's logo at its right end.
class LogoArea : public ContentArea<KXWidgetView> {
public:
    static constexpr int logoWidth = 158;
    static constexpr int logoHeight = 16;

    explicit LogoArea(KXView* parent = nullptr);

    // The view hosting the logo label.
    KXWidgetView* logoView() const { return content; }
};
