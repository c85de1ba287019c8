#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "KXStyle.h"

// The base of the view tree. A view is a QObject that owns one plain backing widget and receives its
// events through an event filter. Sizes travel up (calculateOptimalSize, heightForWidth), frames travel
// down (layoutSubviews calls setFrame on the subviews). A size change lays a view out at once; other
// changes ask for a layout that runs from the event loop, coalesced to one pass.
class KXView : public QObject {
    Q_OBJECT

public:
    explicit KXView(KXView* parent = nullptr);
    ~KXView() override;

    void addSubview(KXView* view);
    void removeFromSuperview();
    virtual void removeAllSubviews();
    // Roots the tree in an ordinary widget.
    void addToQWidget(QWidget* host);

    void setFrame(const QRectF& frame);

    void setNeedsLayout();
    void beginUpdates();
    void endUpdates();

    QRect rect() const;
    int width() const;
    int height() const;
    void update();

    void setStyle(const KXStyle* style);
    // The first explicit style up the tree, else the default style. Never null.
    const KXStyle* style() const;

    // The optimal size (or the fixed size) clamped to the maximum, then to the minimum.
    QSizeF getEffectiveOptimalSize() const;

    virtual void layoutSubviews();
    virtual QSizeF calculateOptimalSize() const;
    virtual double heightForWidth(double width) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void layoutIfNeeded();

public:
    // Deleted with the view; Qt deletes it earlier when its widget parent goes first.
    QPointer<QWidget> backingWidget;
    QRectF frame;
    KXView* superview = nullptr;
    QList<KXView*> subviews;
    QSizeF minimumSize{0, 0};
    QSizeF fixedSize{-1, -1};
    QSizeF maximumSize{16777215, 16777215};
    int layoutWeight = 0;

protected:
    // What a change that may alter this view's size does: its superview lays it out again.
    void setSuperviewNeedsLayout();

    const KXStyle* explicitStyle = nullptr;
    bool needsLayout = true;
    int updateNesting = 0;
    bool layoutPendingAfterUpdates = false;

private:
    void postLayout();
    void runPostedLayout();

    bool layoutPosted = false;
};

// Qt's fuzzy comparison of doubles, used wherever a size or frame change is detected.
bool kxFuzzyEqual(double a, double b);
bool kxFuzzyEqual(const QRectF& a, const QRectF& b);
