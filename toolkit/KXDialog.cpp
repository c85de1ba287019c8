/*
 * Wraps a view's widget in a QDialog, runs it, and gives the widget back afterwards. exec() blocks
 * its caller in both modes, and the dialog's finished signal leads to close(), which ends the
 * local loop in the non-blocking mode.
 */
#include "KXDialog.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QtGlobal>

#include "KXView.h"

KXDialog::KXDialog(const QString& title, KXView* content, QWidget* parent, bool blocking)
    : QObject(parent)
    , dialog(new QDialog(parent))
    , contentView(content)
    , blocking(blocking) {
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (contentView && contentView->backingWidget) {
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(contentView->backingWidget);
        contentView->backingWidget->show();
    }
    connect(dialog, &QDialog::finished, this, &KXDialog::close);
}

KXDialog::~KXDialog() {
    // Deleting a widget deletes its children, so the content is detached first, but only if it
    // still sits in this dialog.
    if (contentView && contentView->backingWidget && dialog &&
        contentView->backingWidget->parentWidget() == dialog.data())
        contentView->backingWidget->setParent(nullptr);
    delete dialog.data();
}

void KXDialog::exec() {
    if (!contentView || !dialog)
        return;
    const QSizeF size = contentView->getEffectiveOptimalSize();
    // A negative width or height leaves the window's size unfixed.
    if (size.width() >= 0 && size.height() >= 0)
        dialog->setFixedSize(qRound(size.width()), qRound(size.height()));
    if (blocking) {
        dialog->exec();
    } else {
        dialog->open();
        // open() returns at once, so this loop is what holds the caller until close() quits it.
        loop.exec();
    }
}

void KXDialog::close() {
    if (!dialog)
        return;
    if (blocking) {
        // done() hides the dialog before emitting finished, which calls close() again; the
        // visibility check ends that recursion.
        if (dialog->isVisible())
            dialog->done(0);
    } else if (loop.isRunning()) {
        dialog->close();
        loop.quit();
    }
}

bool KXDialog::isRunning() const {
    return dialog && (blocking ? dialog->isVisible() : loop.isRunning());
}
