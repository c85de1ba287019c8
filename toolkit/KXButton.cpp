/*
 * Draws a push button in one of several styles and turns mouse events into a clicked signal. The
 * event filter on the backing widget is the centre: it keeps the pressed and hovered flags and
 * requests a repaint when they change, and the paint event picks the colours from those flags, the
 * style and the enabled state. Size hints and painting share the same bold font and paddings, so
 * changes to one must be carried over to the other. The setters return early when nothing changes.
 */
#include "KXButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

KXButton::KXButton(const QString& text, ButtonStyle style, KXView* parent)
    : KXView(parent)
    , m_buttonStyle(style)
    , m_text(text) {
    init();
}

KXButton::KXButton(const QIcon& icon, const QString& text, ButtonStyle style, KXView* parent)
    : KXView(parent)
    , m_buttonStyle(style)
    , m_text(text)
    , m_icon(icon) {
    init();
}

// The style argument is ignored: a button made from an icon alone gets the Icon style whatever the
// caller passes.
KXButton::KXButton(const QIcon& icon, ButtonStyle, KXView* parent)
    : KXView(parent)
    , m_buttonStyle(Icon)
    , m_icon(icon) {
    init();
}

void KXButton::init() {
    m_contentAlignment = m_buttonStyle == Plain ? KX::Left : KX::Center;
    // Relies on the order of the enum: only styles declared before Text can have a shadow. The
    // same comparison appears in setStyle and updateShadow.
    m_shadowEnabled = m_buttonStyle < Text;
    const int controlHeight = style()->controlHeight;
    // Equal minimum and maximum heights pin the height, while the width may range from 80 to 400.
    // Icon buttons replace these limits just below.
    minimumSize = QSizeF(80, controlHeight);
    maximumSize = QSizeF(400, controlHeight);
    if (m_buttonStyle == Icon)
        applyIconSize();
    backingWidget->setMouseTracking(true);
    backingWidget->setCursor(Qt::PointingHandCursor);
    updateShadow();
}

void KXButton::applyIconSize() {
    minimumSize = QSizeF(32, 32);
    fixedSize = QSizeF(32, 32);
    maximumSize = QSizeF(32, 32);
}

void KXButton::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // The optimal width depends on the text, so the parent has to lay out again; a repaint alone
    // would keep the old size.
    setSuperviewNeedsLayout();
    update();
}

void KXButton::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    backingWidget->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A disabled button ignores release and leave events, so flags left set here would still be
    // set when it is enabled again.
    if (!enabled)
        m_pressed = m_hovered = false;
    update();
}

void KXButton::setStyle(ButtonStyle style) {
    if (style == m_buttonStyle)
        return;
    m_buttonStyle = style;
    if (style == Icon)
        applyIconSize();
    // Alignment and shadow go back to the new style's defaults, dropping what the caller chose
    // earlier.
    setContentAlignment(style == Plain ? KX::Left : KX::Center);
    setShadowEnabled(style < Text);
    // Needed even after setShadowEnabled, which returns early if the flag is unchanged. A Text
    // button whose shadow was switched on has the flag set but no effect; on becoming Primary, it
    // gets the effect only through this call.
    updateShadow();
    update();
}

void KXButton::setContentAlignment(KX::ContentHorizontalAlignment alignment) {
    if (alignment == m_contentAlignment)
        return;
    m_contentAlignment = alignment;
    update();
}

void KXButton::setShadowEnabled(bool enabled) {
    if (enabled == m_shadowEnabled)
        return;
    m_shadowEnabled = enabled;
    updateShadow();
}

void KXButton::updateShadow() {
    if (m_shadowEnabled && m_buttonStyle < Text) {
        // An existing effect is kept, so repeated calls do not build new ones. The widget owns the
        // effect it is given, and setting null further down deletes it.
        if (!backingWidget->graphicsEffect()) {
            const KXStyle* s = style();
            auto* shadow = new QGraphicsDropShadowEffect;
            shadow->setBlurRadius(s->shadowBlurRadius);
            shadow->setOffset(s->shadowOffset);
            shadow->setColor(s->shadowColor);
            backingWidget->setGraphicsEffect(shadow);
        }
    } else if (backingWidget->graphicsEffect()) {
        backingWidget->setGraphicsEffect(nullptr);
    }
}

QFont KXButton::boldFont() const {
    QFont font = backingWidget->font();
    font.setWeight(QFont::Weight(700));
    return font;
}

QSizeF KXButton::calculateOptimalSize() const {
    if (m_buttonStyle == Icon)
        return QSizeF(32, 32);
    const KXStyle* s = style();
    const QFontMetrics metrics(boldFont());
    double w = metrics.horizontalAdvance(m_text);
    double h = metrics.height();
    // Only Plain draws an icon beside its text. An icon given to a Primary, Secondary or Text
    // button is neither measured nor painted.
    if (m_buttonStyle == Plain && !m_icon.isNull()) {
        h = std::max(h, double(s->buttonIconSize));
        w += s->buttonIconSize + s->buttonIconSpacing;
    }
    return QSizeF(w + 2 * s->buttonPadding.width(), h + 2 * s->buttonPadding.height());
}

void KXButton::paint() {
    const KXStyle* s = style();
    QColor text;
    QColor background;
    // Disabled buttons use the same two colours in every style, and the Secondary border is left
    // out as well.
    if (!m_enabled) {
        text = s->colors[19];
        background = s->colors[10];
    } else {
        static const int flat[3] = {-1, 22, 23}; // transparent, hover, pressed
        // Pressed wins over hovered. The value indexes the small tables in the order idle,
        // hovered, pressed, so a pressed Primary button takes slotIndex[2], which is colour 1.
        const int state = m_pressed ? 2 : (m_hovered ? 1 : 0);
        switch (m_buttonStyle) {
        case Primary: {
            const int slotIndex[3] = {0, 2, 1};
            text = s->colors[18];
            background = s->colors[slotIndex[state]];
            break;
        }
        case Secondary: {
            const int slotIndex[3] = {8, 3, 2};
            text = s->colors[0];
            background = s->colors[slotIndex[state]];
            break;
        }
        default:
            text = m_buttonStyle == Text ? s->colors[0] : s->colors[16];
            background = flat[state] < 0 ? QColor(Qt::transparent) : s->colors[flat[state]];
            break;
        }
    }

    QPainter painter(backingWidget);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    painter.fillRect(r, background);
    if (m_enabled && m_buttonStyle == Secondary) {
        const int w = s->thickBorderWidth;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(s->colors[0], w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The pen is centred on the rectangle's edge, so the rectangle is moved inwards by half
        // the pen's width to keep the outer half from being clipped.
        painter.drawRect(r.adjusted(w / 2, w / 2, -(w / 2), -(w / 2)));
    }
    painter.setPen(text);
    painter.setFont(boldFont());

    if (m_buttonStyle == Icon) {
        int side = std::min(width(), height());
        // Leaves one pixel free on each side: a 32 pixel button gets a 30 pixel icon at offset 1.
        // Below 3 pixels the side becomes 0 and nothing is drawn.
        side = side < 3 ? 0 : side - 2;
        if (side > 0 && !m_icon.isNull()) {
            const QPixmap pixmap = m_icon.pixmap(QSize(side, side), QIcon::Normal, QIcon::Off);
            const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
            painter.drawPixmap(square, pixmap);
        }
        return;
    }

    const int padX = s->buttonPadding.width();
    const int padY = s->buttonPadding.height();
    if (m_buttonStyle == Plain) {
        const int iconSize = s->buttonIconSize;
        const int advance = painter.fontMetrics().horizontalAdvance(m_text);
        // Icon, gap and text are placed as one run. With an icon of 16, a gap of 8 and text of 60,
        // the run is 84; centred in an inner width of 100 it starts 8 pixels after the padding.
        const int run = iconSize + s->buttonIconSpacing + advance;
        const int innerLeft = padX;
        const int innerWidth = width() - 2 * padX;
        int x = 0;
        switch (m_contentAlignment) {
        case KX::Left:
            x = innerLeft;
            break;
        case KX::Center:
            x = innerLeft + (innerWidth - run) / 2;
            break;
        case KX::Right:
            x = innerLeft + innerWidth - run;
            break;
        default:
            break;
        }
        if (!m_icon.isNull()) {
            const QPixmap pixmap = m_icon.pixmap(QSize(iconSize, iconSize), QIcon::Normal, QIcon::Off);
            painter.drawPixmap(QRect(x, (height() - iconSize) / 2, iconSize, iconSize), pixmap);
        }
        painter.drawText(QRect(x + iconSize + s->buttonIconSpacing, 0, advance, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_text);
        return;
    }

    const int flags = KX::textAlignmentFlags(m_contentAlignment);
    painter.drawText(r.adjusted(padX, padY, -padX, -padY), flags, m_text);
}

bool KXButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != backingWidget.data())
        return KXView::eventFilter(watched, event);
    // Handled before the enabled check, since a disabled button still has to be painted.
    if (event->type() == QEvent::Paint) {
        paint();
        return true;
    }
    if (!m_enabled)
        return KXView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts only if the press began on this button and the pointer has not left
        // since, as Leave clears the flag.
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        // The flag is reset before the signal goes out, so a slot that runs for long does not find
        // the button still pressed. Releasing outside the rectangle resets it without a click.
        m_pressed = false;
        update();
        if (rect().contains(mouse->position().toPoint()))
            emit clicked();
        return true;
    }
    case QEvent::Enter:
        m_hovered = true;
        update();
        return true;
    case QEvent::Leave:
        m_pressed = false;
        m_hovered = false;
        update();
        return true;
    default:
        break;
    }
    return KXView::eventFilter(watched, event);
}
