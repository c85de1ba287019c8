#pragma once

#include <QByteArray>
#include <QString>

// Keeps display profiles that the platform hands over as bytes in the application's profile cache, as
// "<lower-case hex MD5 of the bytes>.icc": the same profile always has the same path, and a changed
// profile a new one.
class DisplayProfileCache {
public:
    // The application's profile cache folder, ending in "/" (the folder the profile catalogue writes to).
    static QString folder();

    // The file holding these bytes, written first when it is missing; empty for empty bytes or when the
    // file cannot be written. The file appears whole or not at all, also when two threads store at once.
    static QString store(const QByteArray& bytes);
};
