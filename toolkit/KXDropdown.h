#pragma once

#include "KXView.h"

#include <QList>
#include <QPointer>
#include <QVariant>

class KXDropdownItem;
class KXDropdownPopupView;
class QFontMetrics;

// A one-line field showing the chosen entry of a KXDropdownItem tree (or "Select...") with a chevron; a
// left click opens a popup that walks the tree level by level. The drop-down owns the tree.
class KXDropdown : public KXView {
    Q_OBJECT

public:
    // Accepted and ignored: callers pass 0 or -1.
    enum DropdownStyle : int { DefaultStyle = 0 };
    // How rows treat long texts, and how wide the popup is.
    enum DropdownContentMode { Wrap = 0, TruncateFitWidest = 1, Truncate = 2 };

    explicit KXDropdown(DropdownStyle style = DefaultStyle, KXView* parent = nullptr);
    ~KXDropdown() override;

    void setItems(const QList<KXDropdownItem*>& items);
    const QList<KXDropdownItem*>& items() const { return topItems; }
    KXDropdownItem* selectedItem() const { return selected; }
    void setSelectedData(const QVariant& value);
    static KXDropdownItem* findItemByData(const QVariant& value, const QList<KXDropdownItem*>& items);

    bool isEnabled() const { return enabled; }
    void setEnabled(bool enabled);
    DropdownContentMode contentMode() const { return mode; }
    void setContentMode(DropdownContentMode mode) { this->mode = mode; }
    double popupMaxHeight() const { return maxHeight; }
    void setPopupMaxHeight(double height);
    double popupMaxWidth() const { return maxWidth; }
    void setPopupMaxWidth(double width);
    bool tooltipsEnabled() const { return tooltips; }
    void setTooltipsEnabled(bool enabled) { tooltips = enabled; }

    // The open popup, or null.
    KXDropdownPopupView* popup() const { return popupView; }
    void openPopup();

    double calculateTruncateModeWidth() const;
    void findMaxWidthRecursive(const QList<KXDropdownItem*>& items, double& maxWidth,
                               const QFontMetrics& metrics) const;

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void itemSelected(KXDropdownItem* item);

public slots:
    void onPopupItemSelected(KXDropdownItem* item);
    void onPopupClosed();

private:
    void selectionChanged();
    void releasePopup();
    void paint();

    DropdownContentMode mode = Wrap;
    QList<KXDropdownItem*> topItems;
    KXDropdownItem* selected = nullptr;
    KXDropdownPopupView* popupView = nullptr;
    double maxHeight = 300;
    double maxWidth = 500;
    bool tooltips = false;
    bool enabled = true;
};
