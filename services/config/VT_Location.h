#pragma once

// The folders of the per-user data tree, as handed to MiscServices::vistrelLocation. The numbers are part of
// the interface (callers pass them around as plain integers), hence the fixed underlying type: any int is a
// valid value, and one outside 0 to 7 names no folder.
enum VT_Location : int {
    VT_LibrawCache = 0,
    VT_ImageThumbnails = 1,
    VT_Cache = 2,
    VT_Images = 3,
    VT_Profiles = 4,
    VT_Export = 5,
    VT_Collections = 6,
    VT_Config = 7,
};
