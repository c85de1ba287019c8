#pragma once

#include "KXView.h"

#include <QPixmap>
#include <QString>

class KXActivityIndicator;
class KXImageView;
class KXLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

// One row of the export progress page: the thumbnail of the job in one progress slot (a spinner while it has
// none), its file name and its current step. A row that takes a new job fades in.
class ExportProgressItemWidget : public KXView {
    Q_OBJECT

public:
    static constexpr int fadeDurationMs = 250;

    explicit ExportProgressItemWidget(KXView* parent = nullptr);

    void setVisible(bool visible);
    bool isShown() const;
    void setDetails(const QString& filePath, const QPixmap& thumbnail);
    void updateStep(const QString& step);
    // Shows no job; leaves visibility and opacity as they are.
    void resetToEmptyState();
    bool isBusy() const { return busy; }
    QString currentFilePath() const { return currentPath; }

    void layoutSubviews() override;

    KXImageView* thumbnailView = nullptr;
    KXActivityIndicator* activityIndicator = nullptr;
    KXLabel* fileNameLabel = nullptr;
    KXLabel* stepLabel = nullptr;
    QGraphicsOpacityEffect* opacityEffect = nullptr;
    QPropertyAnimation* fadeAnimation = nullptr;

private:
    bool busy = false;
    QString currentPath;
};
