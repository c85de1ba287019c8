#pragma once

#include "KXDropdown.h"
#include "KXIconPainter.h"
#include "KXTableViewCell.h"

#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTimer>

class KXLabel;
class KXStyle;
struct DisplayItem;

namespace ReuseIdentifiers {
extern const QString ItemCell;
extern const QString SeparatorCell;
} // namespace ReuseIdentifiers

// Where the parts of a drop-down row go.
struct ItemCellLayout {
    QRectF iconRect;
    QRectF textRect;
    QRectF arrowRect;
    KXIconPainter::IconType arrowIcon = KXIconPainter::ChevronRight;
    bool hasArrow = false;
};

ItemCellLayout computeItemCellLayout(const DisplayItem* item, const KXStyle* style, const QRectF& r);

// A drop-down row: icon, text (wrapped or cut), a chevron for branches and the back row, a hover
// highlight, and after 400 ms on a cut text a request for a tooltip bubble.
class KXDropdownItemCell : public KXTableViewCell {
    Q_OBJECT

public:
    explicit KXDropdownItemCell(KXView* parent = nullptr);

    void configureForDisplayItem(const DisplayItem* item, KXDropdown::DropdownContentMode mode);
    const DisplayItem* displayItem() const { return shown; }
    KXLabel* label() const { return textLabel; }
    bool isHovered() const { return hovered; }
    bool isTooltipPending() const { return tooltipTimer.isActive(); }
    void setTooltipsEnabled(bool enabled) { tooltipsEnabled = enabled; }
    void handleHover(bool inside);

    void prepareForReuse() override;
    double heightForWidth(double width) const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void showTooltipRequested(const QString& text, const QPoint& globalPos);
    void hideTooltipRequested();

public slots:
    void onTooltipTimerFired();

private:
    bool isLive() const;
    void setHovered(bool value);
    void paint();

    KXLabel* textLabel = nullptr;
    const DisplayItem* shown = nullptr;
    bool hovered = false;
    QTimer tooltipTimer;
    bool tooltipsEnabled = false;
};
