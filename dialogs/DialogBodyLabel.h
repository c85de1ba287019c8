#pragma once

class KXDialogBaseView;
class KXLabel;

// The message of a general dialog: a word-wrapped, left-aligned label that fills the width of the dialog's content
// stack. Also puts the stretch at the head of the button row, so that the buttons added after it sit at its right.
KXLabel* addDialogBodyLabel(KXDialogBaseView* dialog);
