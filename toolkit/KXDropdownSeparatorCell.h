#pragma once

#include "KXTableViewCell.h"

class KXSeparatorLine;

// A drop-down separator row: a thin horizontal line inset at both ends.
class KXDropdownSeparatorCell : public KXTableViewCell {
public:
    explicit KXDropdownSeparatorCell(KXView* parent = nullptr);

    KXSeparatorLine* line() const { return separator; }

    void layoutSubviews() override;

private:
    KXSeparatorLine* separator = nullptr;
};
