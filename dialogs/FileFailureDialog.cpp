#include "FileFailureDialog.h"

#include "KXStackLayoutView.h"
#include "KXWidgetView.h"
#include "ShownFileName.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>

// The list's host: as high as it is told, whatever the list's own size hint says.
class FileFailureDialog::ListHost : public KXWidgetView {
public:
    using KXWidgetView::KXWidgetView;
    double heightForWidth(double) const override { return height; }
    QSizeF calculateOptimalSize() const override {
        return QSizeF(KXWidgetView::calculateOptimalSize().width(), height);
    }
    double height = 0;
};

FileFailureDialog::FileFailureDialog() {
    fileList = new QPlainTextEdit;
    fileList->setReadOnly(true);
    fileList->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    fileList->setFont(style()->fonts[2]);
    fileList->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F7F7F7; border: 1px solid #DDDDDD; }"));
    listHost = new ListHost(fileList, this);
    contentStack->addView(listHost, KX::AlignFill);
    listHost->backingWidget->hide();
}

QString FileFailureDialog::line(const File& file) {
    const QString name = ShownFileName::of(file.name);
    return file.reason.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + ShownFileName::of(file.reason);
}

void FileFailureDialog::setInfo(const QString& title, const QString& message, const QList<File>& files) {
    InfoDialog::setInfo(title, message);
    QStringList lines;
    for (const File& file : files)
        lines.append(line(file));
    fileList->setPlainText(lines.join(QLatin1Char('\n')));
    listHost->backingWidget->setVisible(!files.isEmpty());
    // As high as its lines, up to the visible ones; longer lists scroll.
    // A long name wraps: its line takes as many rows as it needs at the list's usual width.
    const QFontMetrics metrics(fileList->font());
    int rows = 0;
    for (const QString& text : std::as_const(lines))
        rows += 1 + metrics.horizontalAdvance(text) / kUsualListWidth;
    const int shown = std::clamp(rows, 1, kVisibleLines);
    listHost->height = files.isEmpty() ? 0 : shown * metrics.lineSpacing() + 2 * fileList->frameWidth() + 12;
    setNeedsLayout();
}
