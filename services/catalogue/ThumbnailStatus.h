#pragma once

#include <QtGlobal>

// The state of one row's thumbnail in the thumbnail strip.
enum class ThumbnailStatus : qint32 {
    Loading = 0, // being made
    None = 1,    // nothing known yet
    Ready = 2,   // the row holds its pixmap
    Failed = 3,  // the file is missing or its thumbnail could not be made
};
