#pragma once

#include "KXDialogBaseView.h"

class QLabel;

// A title, a word-wrapped rich-text message and one OK button. The message's links are link keys, not addresses:
// a click hands the key to the application's link opener, which opens only the page the installation configures
// for it. Qt itself follows no link.
class RichTextDialog : public KXDialogBaseView {
    Q_OBJECT

public:
    RichTextDialog();

    void setInfo(const QString& title, const QString& html);

    // Hosted by a child widget view, which owns it.
    QLabel* textLabel = nullptr;

public slots:
    void onLinkClicked(const QString& link);
    void closeDialog();
};
