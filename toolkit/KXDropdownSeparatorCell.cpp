#include "KXDropdownSeparatorCell.h"

#include "KXDropdownItemCell.h"
#include "KXSeparatorLine.h"
#include "KXStyle.h"

KXDropdownSeparatorCell::KXDropdownSeparatorCell(KXView* parent)
    : KXTableViewCell(ReuseIdentifiers::SeparatorCell, parent) {
    separator = new KXSeparatorLine(Qt::Horizontal, KXSeparatorLine::Regular, this);
    separator->setMargins(style()->separatorInset, 0);
}

void KXDropdownSeparatorCell::layoutSubviews() {
    KXTableViewCell::layoutSubviews();
    separator->setFrame(QRectF(rect()));
}
