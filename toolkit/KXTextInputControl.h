#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "KXView.h"

class QLineEdit;

// A single-line text field: a line edit inside a frame the view paints itself, its look given by Options.
class KXTextInputControl : public KXView {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    struct Options {
        Options();
        QString placeholderText; // null: the style's placeholder text
        QString text;
        int cornerRadius;
        QColor borderColor;
        QColor backgroundColor;
        QColor textColor;
        QFont font;
        Qt::Alignment alignment;
    };

    explicit KXTextInputControl(const Options& options, KXView* parent = nullptr);

    QString text() const;
    void setEnabled(bool enabled);

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* lineEdit = nullptr;

public slots:
    void setText(const QString& text);
    void setPlaceholderText(const QString& text);

signals:
    void textChanged(const QString& text);
    void editingFinished();

private:
    void paint();

    Options options;
};
