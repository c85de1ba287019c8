#include "DisplayService.h"

#include "DisplayBridge.h"
#include "DisplayProfileWatcher.h"

#include <QDebug>
#include <QWidget>

DisplayService::DisplayService()
    : debounceTimer(this) {
    debounceTimer.setSingleShot(true);
    debounceTimer.setInterval(debounceMilliseconds);
    debounceTimer.setTimerType(Qt::PreciseTimer);
    connect(&debounceTimer, &QTimer::timeout, this, &DisplayService::processDebouncedDisplayChange);
    currentDisplay = getDisplayDataForWindow(nullptr);
    auto* watcher = new DisplayProfileWatcher(this);
    if (watcher->isWatching()) {
        profileWatcher = watcher;
        connect(profileWatcher, &DisplayProfileWatcher::profileChanged, this, &DisplayService::onDisplayProfileChanged);
    } else {
        delete watcher;
    }
}

void DisplayService::trackWindow(QWidget* window) {
    trackedWindow = window;
    if (window == nullptr) {
        debounceTimer.stop();
        return;
    }
    processDebouncedDisplayChange();
    onWindowMoved();
}

void DisplayService::onWindowMoved() {
    if (trackedWindow.isNull())
        return;
    debounceTimer.start();
}

void DisplayService::onDisplayProfileChanged() {
    onWindowMoved();
}

void DisplayService::processDebouncedDisplayChange() {
    if (trackedWindow.isNull())
        return;
    const DisplayData display = getDisplayDataForWindow(trackedWindow.data());
    if (display.id == -1) {
        qWarning("[DisplayService] Bridge function returned invalid display data.");
        return;
    }
    if (display.id == currentDisplay.id && display.profilePath == currentDisplay.profilePath)
        return;
    currentDisplay = display;
    qInfo().noquote() << QStringLiteral("[DisplayService] (Debounced) Display changed. New display data: ") +
                             displayDataToString(display);
    emit displayChanged();
}
