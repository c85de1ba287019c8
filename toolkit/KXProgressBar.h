#pragma once

#include <QString>

#include "KXView.h"

// A value in a range shown as a rounded bar with a centred text; "%p", "%v" and "%m" in the format are
// replaced by the percentage, the value and the maximum.
class KXProgressBar : public KXView {
    Q_OBJECT

public:
    explicit KXProgressBar(KXView* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setValue(int value);
    void setFormat(const QString& format);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    QString format() const { return m_format; }

    // The filled share of the bar, within [0, 1] even when the value lies outside a later range.
    double fraction() const;
    // The format with its placeholders replaced.
    QString text() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    QString m_format;
};
