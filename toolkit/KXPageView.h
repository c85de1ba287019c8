#pragma once

#include "KXView.h"

// Shows one of its full-size pages at a time; every other page's widget is hidden.
class KXPageView : public KXView {
    Q_OBJECT

public:
    explicit KXPageView(KXView* parent = nullptr);

    void addView(KXView* page);
    // Takes the page out without deleting it.
    void removeView(KXView* page);
    void removeAllSubviews() override;
    void setCurrentIndex(int index);
    int currentIndex() const { return m_currentIndex; }
    const QList<KXView*>& pages() const { return m_pages; }

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;

private:
    QList<KXView*> m_pages;
    int m_currentIndex = -1;
};
