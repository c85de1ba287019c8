#pragma once

#include <QColor>

#include "KXView.h"

class QDoubleValidator;
class QFrame;
class QLineEdit;
class QToolButton;

// A numeric field with optional "-" and "+" steppers: a double within a range, shown with a fixed number
// of decimals. Typed numbers count on Return or focus loss; Shift steps by ten steps, Control by a tenth.
class KXNumberInputControl : public KXView {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)

public:
    struct Options {
        Options();
        int valueType = 0; // 0: typed values are rounded to whole numbers
        double minimum = 0;
        double maximum = 0;
        double step = 1;
        int decimals = 0;
        bool showStepper = false;
        int cornerRadius;
        QColor borderColor;
        QColor backgroundColor;
        Qt::Alignment alignment;
    };

    explicit KXNumberInputControl(const Options& options, KXView* parent = nullptr);

    double value() const { return m_value; }

    QSizeF calculateOptimalSize() const override;
    void layoutSubviews() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLineEdit* lineEdit = nullptr;
    QToolButton* minusButton = nullptr;
    QToolButton* plusButton = nullptr;
    QFrame* divider = nullptr;

public slots:
    void setValue(double value);
    void onTextFinished();
    void onIncrement();
    void onDecrement();

signals:
    void valueChanged(double value);

private:
    void refreshText();
    void stepBy(double direction);
    void paint();

    Options options;
    double m_value = 0;
    QDoubleValidator* validator = nullptr;
    bool minusHovered = false;
    bool plusHovered = false;
    bool minusPressed = false;
    bool plusPressed = false;
};
