#pragma once

#include "DisplayData.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class DisplayProfileWatcher;
class QWidget;

// Follows the display the main window is on. The window reports its moves, and the platform reports a profile a colour
// manager installed for a display (a new calibration); once the window has rested, and the profiles have stayed, for
// 250 ms the display under it is read again, and a change of display or of that display's profile is announced.
class DisplayService : public QObject {
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 250;

    DisplayService();

    // Follows this window from now on (null ends the following): evaluates its display at once, then
    // once more when the window has rested.
    void trackWindow(QWidget* window);

    // The display last announced; at first the main display.
    const DisplayData& getCurrentDisplay() const { return currentDisplay; }

signals:
    void displayChanged();

public slots:
    void onWindowMoved();
    // A display's profile may have changed: taken as a move, so that a run of changes is read once. A profile whose
    // bytes did not change keeps its path and is not announced.
    void onDisplayProfileChanged();
    void processDebouncedDisplayChange();

private:
    DisplayData currentDisplay;
    // Not owned; cleared by Qt should the window go first.
    QPointer<QWidget> trackedWindow;
    QTimer debounceTimer;
    // Absent where the platform cannot tell of profile changes.
    DisplayProfileWatcher* profileWatcher = nullptr;
};
