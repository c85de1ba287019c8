#pragma once

#include "SamplingRequest.h"
#include "SamplingResult.h"

#include <QObject>
#include <QRgb>
#include <QRunnable>

// Measures one sample on a pool thread: the mean of the 9 x 9 block, then its colour through the conversion road.
class SamplingTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit SamplingTask(const SamplingRequest& request);
    void run() override;

    // The integer mean of the pixels of the 9 x 9 block around (x, y) that lie inside the image, each of the four
    // bytes of a 32-bit pixel on its own (an RGB32 pixel stays opaque; a CMYK photograph's four inks are averaged);
    // false when none does.
    static bool blockMean(const QImage& image, int x, int y, QRgb& mean);

signals:
    void resultReady(const SamplingResult& result);

private:
    SamplingRequest request;
};
