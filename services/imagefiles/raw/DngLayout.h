#pragma once

#include <QString>

// Where a DNG keeps its raw data, held against the file before LibRaw makes room for the picture: every raw
// directory (the colour-filter array or linear data of the main image, in the first directories or their
// sub-directories) is held to the rules TiffLayout holds a TIFF's strips and tiles to, and beyond them its strips or
// tiles may not share bytes (one tile named a thousand times is not a picture the file holds), and a lossless JPEG one
// must have a bit at least for every sample it codes. A DNG that libtiff cannot read is refused too: LibRaw would read
// what it could of it and show the rest as black.
class DngLayout {
public:
    DngLayout() = delete;

    // Empty when the file's raw data may be developed; otherwise why not, as a clause for the user.
    static QString refusal(const QString& path);
};
