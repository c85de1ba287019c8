#pragma once

#include <QObject>
#include <QString>

class KXLabel;
class QWidget;

// A short word-wrapped text centred over a preview half that tells why the half is empty (the image could not be
// read, or its conversion failed). A view without a superview whose backing widget is a child of the half; it
// follows the half's size.
class SplitViewHalfMessage : public QObject {
    Q_OBJECT

public:
    static constexpr int sideMargin = 20;

    explicit SplitViewHalfMessage(QWidget* half);
    ~SplitViewHalfMessage() override;

    void show(const QString& text);
    void hide();
    bool isShown() const;
    QString text() const;

    KXLabel* label = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* half;
};
