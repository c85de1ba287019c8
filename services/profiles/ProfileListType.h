#pragma once

#include <QtGlobal>

// Which drop-down tree the profile catalogue builds.
enum class ProfileListType : qint32 {
    StandardSpaces = 0,  // flat list of the standard RGB working spaces
    WithoutPrinters = 1, // grouped tree without printer profiles
    WithoutOther = 2,    // grouped tree without the "Other Profiles" group
};
