#pragma once

#include <QtGlobal>

// Where a profile was found. Stored in config.json; 3 and 4 are unassigned and must stay so.
enum class ProfileOrigin : qint32 {
    BuiltIn = 0,       // the catalogue's built-in colour spaces
    Resource = 1,      // a compiled-in ICC file under ":/ICC Profiles/"
    SampleFolder = 2,  // the "Sample Profiles" folder near the application
    UserColorSync = 5, // the user's profile folder
    Display = 6,       // the current profile of a display
    Embedded = 7,      // a profile embedded in an image, written to the profile cache
    FilePath = 8,      // an existing ICC file whose path was given where a name was expected
};
