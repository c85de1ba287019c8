#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

// Mouse and wheel input at fractional positions, as a high-resolution pointer delivers it. The helpers hand the
// event to the widget itself and say whether it was accepted: the application's own delivery would round the global
// position to whole pixels, and with it the travel of a drag. propagate() goes through the application, so that an
// ignored event travels on to the parent.
namespace MouseEvents {

inline bool send(QWidget* widget, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButton button,
                 Qt::MouseButtons held) {
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    static_cast<QObject*>(widget)->event(&event);
    return event.isAccepted();
}

inline bool propagate(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Local and global positions that differ by a fixed offset, as for a widget placed away from the screen's corner.
inline QPointF globalOf(QPointF local) {
    return local + QPointF(500, 300);
}

inline bool press(QWidget* w, QPointF local, Qt::MouseButton button = Qt::LeftButton) {
    return send(w, QEvent::MouseButtonPress, local, globalOf(local), button, button);
}

inline bool move(QWidget* w, QPointF local, Qt::MouseButtons held = Qt::LeftButton) {
    return send(w, QEvent::MouseMove, local, globalOf(local), Qt::NoButton, held);
}

inline bool release(QWidget* w, QPointF local, Qt::MouseButton button = Qt::LeftButton) {
    return send(w, QEvent::MouseButtonRelease, local, globalOf(local), button, Qt::NoButton);
}

inline void wheel(QWidget* w, QPointF local, QPoint angleDelta) {
    QWheelEvent event(local, globalOf(local), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    static_cast<QObject*>(w)->event(&event);
}

} // namespace MouseEvents
