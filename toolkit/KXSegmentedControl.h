#pragma once

#include "KXView.h"

#include <QList>
#include <QString>

// A row of equal-width segments inside a rounded outline; one is selected at a time. The colour picker
// switches its colour models with it.
class KXSegmentedControl : public KXView {
    Q_OBJECT

public:
    KXSegmentedControl(const QList<QString>& titles, KXView* parent = nullptr);

    int currentIndex() const { return currentIndexValue; }
    int hoverIndex() const { return hoverIndexValue; }
    const QList<QString>& titles() const { return segmentTitles; }

    QSizeF calculateOptimalSize() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void currentIndexChanged(int index);

private:
    int segmentAt(const QPoint& point) const;
    void setHoverIndex(int index);
    void paint();

    QList<QString> segmentTitles;
    int currentIndexValue = -1;
    int hoverIndexValue = -1;
};
