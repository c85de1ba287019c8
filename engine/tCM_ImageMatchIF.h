#pragma once

class tCM_ColorImageIF;
class tCM_ColorMatchIF;

// A colour match's image conversion made ready once for images of one layout, then run on any number of such
// images, or row bands of them, from several threads at once: nothing in it changes after it is made. It converts
// exactly as the match's matchImage would convert a whole image of the size it was made for (the same transform,
// the same path), so splitting an image into bands changes no pixel. It uses the match's colour world: the match
// must outlive it and must not be changed meanwhile.
class tCM_ImageMatchIF {
public:
    virtual ~tCM_ImageMatchIF() = default;

    // src and dst must have the layouts (colour space, depth, channels, column and channel offsets) of the images
    // it was made for, and equal sizes; any size. False when they do not fit.
    virtual bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const = 0;

    // Made for images laid out as src and dst, converted as a whole image of `pixels` pixels would be (which
    // chooses between the integer and the float path). Null when the match cannot convert that way: missing or
    // invalid profiles, a camera-profile input, relative colorimetric with black-point compensation, or layouts
    // that do not fit the match's profiles.
    static tCM_ImageMatchIF* createImageMatch(const tCM_ColorMatchIF& match, const tCM_ColorImageIF& src,
                                              const tCM_ColorImageIF& dst, long long pixels);
};
