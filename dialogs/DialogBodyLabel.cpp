/*
 * Gives a dialog its message label and readies its button row.
 */
#include "DialogBodyLabel.h"

#include "KXDialogBaseView.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"

KXLabel* addDialogBodyLabel(KXDialogBaseView* dialog) {
    // Starts empty; the caller sets the text through the returned pointer.
    auto* label = new KXLabel(QString(), dialog);
    label->setFont(dialog->style()->fonts[2]);
    label->setAlignment(KX::Left);
    label->setLineBreakMode(KXLabel::WordWrap);
    dialog->contentStack->addView(label, KX::AlignFill);
    dialog->buttonRow->addStretch(1);
    return label;
}
