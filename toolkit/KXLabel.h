/*
 * Holds a string together with its drawing settings and overrides the size queries and the event
 * filter of KXView, with a private paint() beside them.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "KX.h"
#include "KXView.h"

// One string painted with its own font and colour: on one line, word-wrapped or cut with an ellipsis.
class KXLabel : public KXView {
    Q_OBJECT

public:
    enum LineBreakMode { SingleLine = 0, WordWrap = 1, TruncateTail = 2 };

    explicit KXLabel(const QString& text, KXView* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setFont(const QFont& font);
    QFont font() const { return m_font; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setAlignment(KX::ContentHorizontalAlignment alignment);
    KX::ContentHorizontalAlignment alignment() const { return KX::ContentHorizontalAlignment(m_alignment); }
    void setLineBreakMode(LineBreakMode mode);
    LineBreakMode lineBreakMode() const { return LineBreakMode(m_lineBreakMode); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    QSizeF calculateOptimalSize() const override;
    // Wrapped text needs more lines the narrower it gets, so its height can only be told for a
    // given width.
    double heightForWidth(double width) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();

    QString m_text;
    QFont m_font;
    QColor m_textColor;
    // Kept as an int and cast back by alignment(), so it must hold a value of
    // KX::ContentHorizontalAlignment.
    int m_alignment = KX::Left;
    int m_lineBreakMode = SingleLine;
    bool m_enabled = true;
};
