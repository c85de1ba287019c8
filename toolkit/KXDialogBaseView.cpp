/*
 * Builds the dialog frame as nested stacks: a main stack fills the view and holds the content
 * stack, then, for titled dialogs, a line and a gap, then the button row. The optimal height comes
 * from asking the main stack for its height at the style's dialog width, so content added to the
 * stacks makes the dialog taller. Subclasses and callers add their views after construction, when
 * the stacks exist.
 */
#include "KXDialogBaseView.h"

#include "KXLabel.h"
#include "KXSeparatorLine.h"
#include "KXStackLayoutView.h"

KXDialogBaseView::KXDialogBaseView(DialogStyle style)
    : KXDialogContentView(nullptr)
    , dialogStyle(style) {
    // The parameter hides the style() method in this constructor, hence the explicit this->.
    const KXStyle* s = this->style();
    contentStack = new KXStackLayoutView(KXStackLayoutView::Vertical);
    buttonRow = new KXStackLayoutView(KXStackLayoutView::Horizontal);
    mainStack = new KXStackLayoutView(KXStackLayoutView::Vertical, this);

    backingWidget->setStyleSheet(QStringLiteral("background-color: %1;").arg(s->colors[6].name()));

    mainStack->setSpacing(0);
    contentStack->setMargins(s->dialogMargins);
    contentStack->setSpacing(s->dialogSpacing);
    mainStack->addView(contentStack);

    if (style == Titled) {
        titleLabel = new KXLabel(QString());
        titleLabel->setFont(s->fonts[9]);
        titleLabel->setAlignment(KX::Left);
        titleLabel->setLineBreakMode(KXLabel::WordWrap);
        contentStack->addView(titleLabel);
        auto* titleLine = new KXSeparatorLine(Qt::Horizontal);
        titleLine->setMargins(0, 0);
        contentStack->addView(titleLine);
        auto* buttonLine = new KXSeparatorLine(Qt::Horizontal);
        buttonLine->setMargins(s->dialogMargins.left(), 0);
        mainStack->addView(buttonLine);
        mainStack->addSpacing(10);
    }

    buttonRow->setMargins(s->dialogMargins.left(), 0, s->dialogMargins.right(), s->dialogMargins.bottom());
    buttonRow->setSpacing(s->dialogButtonSpacing);
    mainStack->addView(buttonRow);
}

void KXDialogBaseView::setTitle(const QString& title) {
    // An untitled dialog never creates the label, so its title is dropped here.
    if (titleLabel)
        titleLabel->setText(title);
}

KXButton* KXDialogBaseView::addActionButton(const QString& text, KXButton::ButtonStyle style) {
    auto* button = new KXButton(text, style, this);
    button->minimumSize = QSizeF(this->style()->dialogButtonMinimumSize);
    buttonRow->addView(button);
    return button;
}

QSizeF KXDialogBaseView::calculateOptimalSize() const {
    const double width = style()->dialogWidth;
    // The fallback height of 200 applies while no main stack exists.
    return QSizeF(width, mainStack ? mainStack->heightForWidth(width) : 200);
}

void KXDialogBaseView::layoutSubviews() {
    KXView::layoutSubviews();
    mainStack->setFrame(QRectF(rect()));
}
