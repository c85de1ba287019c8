#pragma once

#include "DisplayData.h"

class QWidget;

// The display under the centre of the window's frame, its name and its current profile. A null or hidden
// window gives the main display. The record's id is -1 only when the machine has no display at all.
DisplayData getDisplayDataForWindow(QWidget* window);
