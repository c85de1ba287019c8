#pragma once

#include "BuiltInProfile.h"

#include <QColorSpace>
#include <QString>

#include <span>

class tCM_ColorProfileIF;

// One built-in colour space: every fact the services know of it.
struct BuiltInSpace {
    BuiltInProfile value;
    // Its name: the description of the catalogue's record, and the name its engine profile is found by.
    const char* name;
    // A further name for the space, its engine profile and its resource alike; or null.
    const char* alias;
    // Names only the engine profile is found by (the conversion by profile names); null when unused.
    const char* engineNames[2];
    // Its ICC file among the compiled-in profiles (under ":/ICC Profiles/"); null when it has none.
    const char* resourceFile;
    // The engine's own profile of the space; null when the engine reads the resource instead.
    tCM_ColorProfileIF* (*factory)();
    // Whether the catalogue offers it as a built-in record; the catalogue gathers them in the table's order.
    bool offered;
};

// The built-in colour spaces, one row each: the table every answer about them is drawn from (the catalogue's
// built-in records, the engine profile of a name or a record, the name of a record, the resource of a name).
// Constant: worker tasks look into it, also while the process exits.
namespace BuiltInSpaces {

// Every row, in the catalogue's order of gathering (the offered spaces first).
const BuiltInSpace* begin();
const BuiltInSpace* end();

// The row of a built-in value; null for File, None and any value that is not a built-in space.
const BuiltInSpace* byValue(BuiltInProfile value);
// The row whose name or alias is exactly `name` (letter case included), or, with engineNames, one of those too;
// null for any other text.
const BuiltInSpace* byName(const QString& name, bool engineNames);

// The space whose primaries Qt names so; null for custom primaries and for those the table holds no space of (Qt 6.4
// names no Rec. 2020 primaries).
const BuiltInSpace* byPrimaries(QColorSpace::Primaries primaries);

// The standard colour spaces the drop-downs offer, in their order: the flat list of standard spaces, and the head of
// the grouped list's Display group.
std::span<const BuiltInProfile> standardList();
std::span<const BuiltInProfile> displayGroupList();

QString name(const BuiltInSpace& space);
// The resource path of the space's ICC file; empty when it has none.
QString resourcePath(const BuiltInSpace& space);
// A new caller-owned engine profile of the space (its factory's, else its resource read); null when it cannot be
// made (the system profile of a machine without one).
tCM_ColorProfileIF* createProfile(const BuiltInSpace& space);

} // namespace BuiltInSpaces
