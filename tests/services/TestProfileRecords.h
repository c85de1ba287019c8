#pragma once

#include "ProfileData.h"

// Profile records as the preview settings hand them to the queues.
namespace TestProfileRecords {

// A built-in colour space, as the drop-downs list it (display type).
inline ProfileData builtIn(BuiltInProfile which) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Display;
    return p;
}

} // namespace TestProfileRecords
