/*
 * Draws the drop-down field, keeps the item tree and the current selection, and controls the
 * popup's lifetime. A left press opens the popup, whose finalItemSelected signal leads to
 * onPopupItemSelected(), which stores the choice, announces it and closes the popup. The popup's
 * closed signal then leads to onPopupClosed(), which drops the pointer so that the next press can
 * open a new one. The selection points into the owned tree, so it is reset whenever that tree is
 * deleted. Only a choice made through onPopupItemSelected() emits itemSelected; setItems() and
 * setSelectedData() change the selection silently.
 */
#include "KXDropdown.h"

#include "KXDropdownItem.h"
#include "KXDropdownPopupView.h"
#include "KXIconPainter.h"
#include "KXStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString placeholder = QStringLiteral("Select...");

// Pre-order: an item, then its children, then its next sibling; every item is visited.
template <typename Predicate>
KXDropdownItem* findFirst(const QList<KXDropdownItem*>& items, const Predicate& matches) {
    for (KXDropdownItem* item : items) {
        if (!item) {
            continue;
        }
        if (matches(item)) {
            return item;
        }
        if (KXDropdownItem* found = findFirst(item->children, matches)) {
            return found;
        }
    }
    return nullptr;
}

// A greyscale copy that keeps the icon's transparency (a plain 8-bit grey conversion would drop it).
QPixmap disabledPixmap(const QPixmap& pixmap) {
    // ARGB32 stores one unpremultiplied QRgb per pixel, which is what lets the loop below cast
    // each scan line and read true colour values beside the alpha.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

KXDropdown::KXDropdown(DropdownStyle, KXView* parent)
    : KXView(parent) {
    const int height = style()->controlHeight;
    minimumSize = QSizeF(100, height);
    maximumSize = QSizeF(400, height);
    backingWidget->setCursor(Qt::PointingHandCursor);
}

KXDropdown::~KXDropdown() {
    // The popup must not outlive the tree it shows, nor leave its application filter behind.
    releasePopup();
    deleteDropdownItemTree(topItems);
    topItems.clear();
    selected = nullptr;
}

void KXDropdown::releasePopup() {
    if (!popupView) {
        return;
    }
    // The member is cleared and the signals are cut before closing, so closePopup() can't re-enter
    // onPopupClosed() and schedule a second deletion. Deletion is deferred because this can run
    // from inside one of the popup's own signals.
    KXDropdownPopupView* closing = popupView;
    popupView = nullptr;
    disconnect(closing, nullptr, this, nullptr);
    closing->closePopup();
    closing->deleteLater();
}

// Takes ownership of the new items. They must not share nodes with the old tree, which is deleted
// before the new list is stored.
void KXDropdown::setItems(const QList<KXDropdownItem*>& newItems) {
    // An open popup shows the old tree: it goes before the tree is deleted.
    releasePopup();
    deleteDropdownItemTree(topItems);
    topItems.clear();
    selected = nullptr;
    topItems = newItems;
    // Preselects the first enabled entry without children, searching depth first. For a disabled
    // A, then a branch B holding B1, then C, the choice is B1. With no match the field shows the
    // placeholder.
    selected = findFirst(topItems, [](const KXDropdownItem* item) {
        return item->enabled && item->type == KXDropdownItem::Item && item->children.isEmpty();
    });
    if (selected) {
        selectionChanged();
    }
}

KXDropdownItem* KXDropdown::findItemByData(const QVariant& value, const QList<KXDropdownItem*>& items) {
    // Disabled items and branches match too, and with duplicate data the first in pre-order wins.
    // Separators are skipped, though their children are still searched.
    return findFirst(items, [&value](const KXDropdownItem* item) {
        return item->type == KXDropdownItem::Item && item->variant() == value;
    });
}

void KXDropdown::setSelectedData(const QVariant& value) {
    // A value that no item carries leaves the selection as it is.
    KXDropdownItem* item = findItemByData(value, topItems);
    if (item && item != selected) {
        selected = item;
        selectionChanged();
    }
}

void KXDropdown::selectionChanged() {
    update();
    // The field grows with the chosen text.
    if (superview) {
        superview->setNeedsLayout();
    }
}

void KXDropdown::setEnabled(bool value) {
    if (value == enabled) {
        return;
    }
    enabled = value;
    backingWidget->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!enabled && popupView) {
        popupView->closePopup();
    }
    update();
}

void KXDropdown::setPopupMaxHeight(double height) {
    // Zero or a negative height restores the default of 300.
    maxHeight = height > 0 ? height : 300;
}

void KXDropdown::setPopupMaxWidth(double width) {
    maxWidth = width > 0 ? width : 500;
}

double KXDropdown::calculateTruncateModeWidth() const {
    if (topItems.isEmpty()) {
        return width();
    }
    double widest = 0;
    // The widest row of all levels counts, not just of the top one, so deeper levels fit the same
    // popup width.
    findMaxWidthRecursive(topItems, widest, QFontMetrics(style()->fonts[7]));
    return std::min(maxWidth, widest);
}

void KXDropdown::findMaxWidthRecursive(const QList<KXDropdownItem*>& list, double& maxWidthValue,
                                       const QFontMetrics& metrics) const {
    const KXStyle* s = style();
    for (const KXDropdownItem* item : list) {
        if (!item) {
            continue;
        }
        if (item->type == KXDropdownItem::Item) {
            // With a padding of 10, a text 100 wide gives 100 + 20 + 8 = 128. An icon of 16 with a
            // spacing of 6 raises that to 150.
            double row = metrics.horizontalAdvance(item->text()) + 2 * s->dropdownPadding + 8;
            if (!item->icon().isNull()) {
                row += s->dropdownIconSpacing + s->dropdownIconSize;
            }
            if (!item->children.isEmpty()) {
                row += s->dropdownIconSpacing + s->dropdownChevronSize;
            }
            maxWidthValue = std::max(maxWidthValue, row);
        }
        if (!item->children.isEmpty()) {
            findMaxWidthRecursive(item->children, maxWidthValue, metrics);
        }
    }
}

QSizeF KXDropdown::calculateOptimalSize() const {
    const KXStyle* s = style();
    const QFontMetrics metrics(s->fonts[7]);
    // Adds up the same parts that paint() places: padding, optional icon with its gap, text, gap
    // and chevron. A new part has to be added in both methods.
    double w = metrics.horizontalAdvance(selected ? selected->text() : placeholder) + 2 * s->dropdownPadding +
               s->dropdownChevronSize + s->dropdownIconSpacing;
    if (selected && !selected->icon().isNull()) {
        w += s->dropdownIconSize + s->dropdownIconSpacing;
    }
    return QSizeF(w, s->controlHeight);
}

void KXDropdown::openPopup() {
    // At most one popup exists at a time, and a disabled or empty field opens none.
    if (popupView || topItems.isEmpty() || !enabled) {
        return;
    }
    double popupWidth = width();
    if (mode == TruncateFitWidest) {
        // The maximum limits the content width but not the field's own. A widest row of 620 with a
        // maximum of 500 gives 500 on a field 150 wide, while a field 600 wide still gets a popup
        // of 600.
        popupWidth = std::max(calculateTruncateModeWidth(), popupWidth);
    }
    popupView = new KXDropdownPopupView(this);
    // Connected before the popup is shown, so a signal sent while it is being shown is not missed.
    connect(popupView, &KXDropdownPopupView::finalItemSelected, this, &KXDropdown::onPopupItemSelected);
    connect(popupView, &KXDropdownPopupView::closed, this, &KXDropdown::onPopupClosed);
    popupView->showPopup(popupWidth);
}

void KXDropdown::onPopupItemSelected(KXDropdownItem* item) {
    // Choosing the current entry again emits nothing but still closes the popup.
    if (item && item != selected) {
        selected = item;
        selectionChanged();
        emit itemSelected(item);
    }
    // Checked after the signal because a handler may have called setItems(), which releases the
    // popup and deletes the old tree. For the same reason the item must not be used from here on.
    if (popupView) {
        popupView->closePopup();
    }
}

void KXDropdown::onPopupClosed() {
    if (popupView) {
        disconnect(popupView, nullptr, this, nullptr);
        popupView->deleteLater();
        popupView = nullptr;
    }
}

bool KXDropdown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == backingWidget) {
        if (event->type() == QEvent::Paint) {
            // Returning true keeps the widget's own paint handler from running after the field is
            // drawn.
            paint();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && enabled &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A press on the field while its popup is open closes it instead of opening another.
            if (popupView) {
                popupView->closePopup();
            } else {
                openPopup();
            }
            return true;
        }
    }
    return KXView::eventFilter(watched, event);
}

void KXDropdown::paint() {
    const KXStyle* s = style();
    const int w = width();
    const int h = height();
    const int padding = s->dropdownPadding;
    const int iconSize = s->dropdownIconSize;
    const int gap = s->dropdownIconSpacing;
    const int chevron = s->dropdownChevronSize;

    QPainter painter(backingWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(enabled ? s->colors[27] : s->colors[10]);
    painter.setPen(QPen(s->colors[30], s->borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // QPainter's outline extends one pixel past a rectangle's width and height, so one is taken
    // off each to keep the right and bottom edges visible.
    painter.drawRect(QRect(0, 0, w - 1, h - 1));

    int textStart = padding;
    if (selected && !selected->icon().isNull()) {
        QPixmap pixmap = selected->icon().pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off);
        if (!enabled) {
            pixmap = disabledPixmap(pixmap);
        }
        painter.drawPixmap(QRect(padding, (h - iconSize) / 2, iconSize, iconSize), pixmap);
        textStart = padding + iconSize + gap;
    }

    // With a width of 200, padding 10, chevron 12 and gap 6, the text ends at 171 and the chevron
    // starts at 177.
    const int textRight = w - 1 - padding - chevron - gap;
    painter.setFont(s->fonts[7]);
    // The placeholder takes the same colour as the text of a disabled field.
    painter.setPen(selected && enabled ? s->colors[24] : s->colors[25]);
    const QRect textRect(QPoint(textStart, 0), QPoint(textRight, h - 1));
    // Clipped at the chevron, not elided.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, selected ? selected->text() : placeholder);

    // The chevron in the field's own colours: black when enabled, grey when not.
    KXStyle chevronStyle = *s;
    chevronStyle.colors[16] = enabled ? s->colors[16] : s->colors[19];
    KXIconPainter::paintIcon(&painter, &chevronStyle, KXIconPainter::ChevronDown,
                             QRect(w - 1 - padding - chevron, (h - chevron) / 2, chevron, chevron));
}
