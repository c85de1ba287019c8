#pragma once

#include "KXView.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

class KXDropdown;
class KXDropdownItem;
class KXDropdownListView;
class KXDropdownTooltipView;
class KXPageView;
class KXScrollIndicator;
class QGraphicsDropShadowEffect;

// The list a KXDropdown opens below (or above) itself: a frameless popup window showing one level of the
// item tree at a time, with scroll strips at the top and bottom and a tooltip bubble for cut rows.
class KXDropdownPopupView : public KXView {
    Q_OBJECT

public:
    explicit KXDropdownPopupView(KXDropdown* dropdown);
    ~KXDropdownPopupView() override;

    void showPopup(double width);
    void closePopup();
    bool isOpen() const { return open; }

    void createAndPushListView(KXDropdownItem* parentItem, const QList<KXDropdownItem*>& items);
    void updatePopupGeometry();

    const QList<KXDropdownListView*>& levels() const { return levelStack; }
    KXScrollIndicator* topIndicator() const { return topStrip; }
    KXScrollIndicator* bottomIndicator() const { return bottomStrip; }
    KXDropdownTooltipView* tooltipView() const { return tooltip; }
    double popupWidth() const { return width_; }

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void finalItemSelected(KXDropdownItem* item);
    void closed();

public slots:
    void pushNewListView(KXDropdownItem* item);
    void popListView();
    void onLeafSelected(KXDropdownItem* item);
    void updateIndicatorVisibility();
    void onTopScrollRequested();
    void onBottomScrollRequested();
    void onShowTooltip(const QString& text, const QPoint& globalPos);
    void onHideTooltip();

private:
    void hideTooltipWindow();
    void finishClosing();
    bool handleApplicationPress(QMouseEvent* event);

    QPointer<KXDropdown> dropdown;
    KXPageView* pageView = nullptr;
    QList<KXDropdownListView*> levelStack;
    QGraphicsDropShadowEffect* shadowEffect = nullptr;
    double width_ = 0;
    KXScrollIndicator* topStrip = nullptr;
    KXScrollIndicator* bottomStrip = nullptr;
    KXDropdownTooltipView* tooltip = nullptr;
    bool open = false;
};
