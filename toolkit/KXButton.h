/*
 * Declares the state and interface of a button view whose caption, icon, style, alignment and
 * flags sit in private fields with inline getters. Painting and mouse tracking hang on the
 * eventFilter override, and layout asks calculateOptimalSize for the button's size. Owners such as
 * the colour picker dialog listen to clicked() and need not look at mouse events themselves.
 */
#pragma once

#include <QIcon>
#include <QString>

#include "KX.h"
#include "KXView.h"

// Push button painted in one of five styles; tracks hover and press on its backing widget and emits
// clicked() for a left press and release inside it.
class KXButton : public KXView {
    Q_OBJECT

public:
    enum ButtonStyle { Primary = 0, Secondary = 1, Text = 2, Plain = 3, Icon = 4 };

    KXButton(const QString& text, ButtonStyle style, KXView* parent = nullptr);
    KXButton(const QIcon& icon, const QString& text, ButtonStyle style, KXView* parent = nullptr);
    // Icon-only: always style Icon, whatever is passed.
    KXButton(const QIcon& icon, ButtonStyle style, KXView* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    using KXView::setStyle;
    // Declaring this overload would hide the base class's setStyle, so the using line above brings
    // it back; overload resolution then picks by argument type.
    void setStyle(ButtonStyle style);
    ButtonStyle buttonStyle() const { return ButtonStyle(m_buttonStyle); }
    void setContentAlignment(KX::ContentHorizontalAlignment alignment);
    KX::ContentHorizontalAlignment contentAlignment() const {
        return KX::ContentHorizontalAlignment(m_contentAlignment);
    }
    void setShadowEnabled(bool enabled);
    bool isShadowEnabled() const { return m_shadowEnabled; }
    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }
    QIcon icon() const { return m_icon; }

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void clicked();

private:
    void init();
    void applyIconSize();
    void updateShadow();
    void paint();
    QFont boldFont() const;

    // Holds a ButtonStyle as an int; buttonStyle() casts it back, so store only values of that
    // enum.
    int m_buttonStyle;
    QString m_text;
    QIcon m_icon;
    int m_contentAlignment = KX::Center;
    bool m_enabled = true;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_shadowEnabled = false;
};
