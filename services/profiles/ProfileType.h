#pragma once

#include <QtGlobal>

// What kind of device a profile describes.
enum class ProfileType : qint32 {
    Display = 0, // monitor-class profile without the device mark; also every built-in colour space
    Device = 1,  // monitor-class profile whose 'KX04' text reads exactly "Tablet" or "Phone"
    Printer = 2, // output-class profile
    Other = 3,   // every other profile class; also the none record
};
