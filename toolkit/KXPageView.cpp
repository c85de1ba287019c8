/*
 * Keeps a list of pages and the index of the visible one. Adding, removing and switching keep
 * m_pages, m_currentIndex and widget visibility in step, while layout gives each page the full
 * area. An index of -1 means that no page is current.
 */
#include "KXPageView.h"

KXPageView::KXPageView(KXView* parent)
    : KXView(parent) {}

void KXPageView::addView(KXView* page) {
    if (!page)
        return;
    addSubview(page);
    m_pages.append(page);
    if (m_pages.size() == 1 && m_currentIndex < 0)
        m_currentIndex = 0;
    if (page->backingWidget)
        page->backingWidget->setVisible(m_pages.size() - 1 == m_currentIndex);
    setSuperviewNeedsLayout();
}

void KXPageView::removeView(KXView* page) {
    if (!page)
        return;
    const int index = int(m_pages.indexOf(page));
    if (index < 0) {
        page->removeFromSuperview();
        return;
    }
    // Removing the current page selects no other. Removing one before it shifts the index: with
    // page 2 current, dropping page 0 makes it page 1.
    if (index == m_currentIndex)
        m_currentIndex = -1;
    else if (index < m_currentIndex)
        --m_currentIndex;
    m_pages.removeAt(index);
    page->removeFromSuperview();
    setSuperviewNeedsLayout();
}

void KXPageView::removeAllSubviews() {
    m_pages.clear();
    m_currentIndex = -1;
    KXView::removeAllSubviews();
}

void KXPageView::setCurrentIndex(int index) {
    if (index < 0 || index >= m_pages.size() || index == m_currentIndex)
        return;
    if (m_currentIndex >= 0 && m_pages[m_currentIndex]->backingWidget)
        m_pages[m_currentIndex]->backingWidget->hide();
    m_currentIndex = index;
    if (m_pages[index]->backingWidget)
        m_pages[index]->backingWidget->show();
    setNeedsLayout();
}

QSizeF KXPageView::calculateOptimalSize() const {
    QSizeF size(0, 0);
    // Hidden pages count too, so switching leaves the size unchanged: 100x40 and 60x80 give
    // 100x80.
    for (const KXView* page : m_pages) {
        const QSizeF e = page->getEffectiveOptimalSize();
        size = QSizeF(std::max(size.width(), e.width()), std::max(size.height(), e.height()));
    }
    return size;
}

void KXPageView::layoutSubviews() {
    KXView::layoutSubviews();
    for (KXView* page : m_pages)
        page->setFrame(QRectF(rect()));
}
