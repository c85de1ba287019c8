#pragma once

#include "InfoDialog.h"

#include <QList>
#include <QString>

class KXWidgetView;
class QPlainTextEdit;

// A failure that concerns files: the message, then each file on a line of its own with why it failed, in a list that
// scrolls when it is long, and one OK button. The names are shown on one line each, whatever they hold.
class FileFailureDialog : public InfoDialog {
    Q_OBJECT

public:
    struct File {
        QString name;   // the file's name (or path) as the user knows it
        QString reason; // why, in a sentence; empty when nothing is known
    };

    // The most lines the list shows before it scrolls.
    static constexpr int kVisibleLines = 8;
    // The width a line of the list is measured against, before the dialog is laid out.
    static constexpr int kUsualListWidth = 380;

    FileFailureDialog();

    void setInfo(const QString& title, const QString& message, const QList<File>& files);

    // One line of the list: the shown name, a dash and the reason.
    static QString line(const File& file);

    QPlainTextEdit* fileList = nullptr;

private:
    class ListHost;
    ListHost* listHost = nullptr;
};
