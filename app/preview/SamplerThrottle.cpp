#include "SamplerThrottle.h"

#include <QTimer>

SamplerThrottle::SamplerThrottle(QObject* parent)
    : QObject(parent)
    , ticker(new QTimer(this)) {
    ticker->setInterval(intervalMilliseconds);
    ticker->setSingleShot(false);
    connect(ticker, &QTimer::timeout, this, &SamplerThrottle::tick);
}

void SamplerThrottle::moved(QPointF pos) {
    pendingPos = pos;
    if (dragging) {
        pending = true;
        return;
    }
    emit positionDue(pos);
}

void SamplerThrottle::dragStarted() {
    dragging = true;
    ticker->start();
}

void SamplerThrottle::tick() {
    if (!pending)
        return;
    pending = false;
    emit positionDue(pendingPos);
}

void SamplerThrottle::dragFinished() {
    dragging = false;
    ticker->stop();
    tick();
}
