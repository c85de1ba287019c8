#pragma once

#include <QByteArray>
#include <QString>

// A name for a profile that brings none of its own (no description, and none from where it came): what it is made
// of, so that no profile is ever shown by the digest its cached file is named by. The profiles Qt makes of a PNG's
// gAMA and cHRM chunks or of a HEIC file's colour description are such profiles.
class UnnamedProfile {
public:
    UnnamedProfile() = delete;

    // "sRGB primaries, gamma 2.2", "Custom RGB, sRGB curve", "Gray, gamma 1.8" for a matrix-and-curve profile;
    // "Embedded CMYK profile" and the like for every other one.
    static QString describe(const QByteArray& icc);
};
