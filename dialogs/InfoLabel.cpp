#include "InfoLabel.h"

#include "KXButton.h"
#include "KXLabel.h"

#include <QFontMetrics>
#include <QIcon>

#include <algorithm>

InfoLabel::InfoLabel(const QString& text, KXView* parent)
    : KXView(parent) {
    label = new KXLabel(text, this);
    label->setFont(style()->fonts[3]);
    label->setAlignment(KX::Left);
    label->setLineBreakMode(KXLabel::WordWrap);

    infoButton = new KXButton(QIcon(QStringLiteral(":/Icons/info.png")), KXButton::Icon, this);
    const QSizeF side(buttonSide, buttonSide);
    infoButton->minimumSize = side;
    infoButton->fixedSize = side;
    infoButton->maximumSize = side;

    connect(infoButton, &KXButton::clicked, this, &InfoLabel::infoClicked);
}

QSizeF InfoLabel::calculateOptimalSize() const {
    const QSizeF text = label->getEffectiveOptimalSize();
    const QSizeF button = infoButton->getEffectiveOptimalSize();
    return QSizeF(text.width() + gap + button.width(), std::max(text.height(), button.height()));
}

double InfoLabel::heightForWidth(double width) const {
    const QSizeF button = infoButton->getEffectiveOptimalSize();
    const double available = width - button.width() - gap;
    if (available <= 0)
        return button.height();
    return std::max(button.height(), label->heightForWidth(available));
}

void InfoLabel::layoutSubviews() {
    KXView::layoutSubviews();
    const int w = width();
    const int h = height();
    const QSizeF button = infoButton->getEffectiveOptimalSize();
    const double available = w - button.width() - gap;
    if (available <= 0) {
        label->setFrame(QRectF(0, 0, 0, 0));
        infoButton->setFrame(QRectF(rect()));
        return;
    }
    const QRect text =
        QFontMetrics(label->font())
            .boundingRect(QRect(0, 0, int(available), 9999), Qt::AlignLeft | Qt::TextWordWrap, label->text());
    label->setFrame(QRectF(0, (h - text.height()) * 0.5, text.width(), text.height()));
    infoButton->setFrame(QRectF(label->frame.x() + label->frame.width() + gap, (h - button.height()) * 0.5,
                                button.width(), button.height()));
}
