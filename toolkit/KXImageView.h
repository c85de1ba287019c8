#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

#include "KXView.h"

// A pixmap scaled to fit (or cover) the box inside an optional border; reports left clicks.
class KXImageView : public KXView {
    Q_OBJECT

public:
    enum ContentMode { AspectFit = 0, AspectFill = 1 };

    explicit KXImageView(KXView* parent = nullptr);

    void setImage(const QImage& image);
    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return m_pixmap; }
    void setBackgroundColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setBorderWidth(int width);
    void setContentMode(ContentMode mode);

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The last scaled copy, drawn at this offset in the view; null until painted.
    QPixmap scaledPixmap() const { return m_scaledPixmap; }

signals:
    void clicked();

private:
    void paint();

    QPixmap m_pixmap;
    QPixmap m_scaledPixmap;
    QColor m_backgroundColor;
    QColor m_borderColor;
    int m_borderWidth;
    int m_contentMode = AspectFit;
    bool m_pressed = false;
};
