#include "LogoArea.h"

#include <QLabel>
#include <QPixmap>

LogoArea::LogoArea(KXView* parent)
    : ContentArea<KXWidgetView>(parent) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap(QStringLiteral(":/Images/korvix_logo.png"))
                         .scaled(logoWidth, logoHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    content = new KXWidgetView(label, this);
}
