#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;
class KXView;

// Hosts a view tree in a modal Qt dialog for one presentation, either in Qt's own modal loop (blocking)
// or window-modal with a local event loop, so that timers and deferred layouts keep running.
class KXDialog : public QObject {
    Q_OBJECT

public:
    KXDialog(const QString& title, KXView* content, QWidget* parent, bool blocking);
    // Hands the content's widget back to its view and deletes the window, so no presentation leaves a
    // hidden dialog behind in its parent window.
    ~KXDialog() override;

    // Sizes the window to the content and runs it until it is finished.
    void exec();
    // Ends a running presentation.
    void close();
    bool isRunning() const;

    QPointer<QDialog> dialog;
    KXView* contentView = nullptr;
    QEventLoop loop;
    bool blocking = false;
};
