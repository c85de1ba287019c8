#pragma once

#include "tCM_ColorProfileIF.h"
#include "tCM_ColorWorldIF.h"
#include "tCM_ColorimetryIF.h"

#include <array>

class QImage;
class tCM_BezierLut;
class tCM_Spline1;

// A rectangle of samples: a colour space, a sample depth, a channel count and three signed byte
// distances (row, column, channel) from the origin sample. The same type describes interleaved
// buffers the engine owns, the pixels of a 32-bit QImage used in place and any caller memory.
//
// Depths: 1..8 bits in one byte, 9..16 bits in two bytes (host order), 32 bits one float.
// Nothing is bounds-checked; offsets may be negative (bottom-up rows, reversed channels).
class tCM_ColorImageIF {
public:
    using eColorSpace = tCM_ColorProfileIF::eColorSpace;

    virtual ~tCM_ColorImageIF() = default;

    virtual const void* data(int row) const = 0;
    virtual void* data(int row) = 0;
    virtual const void* data(int row, int column, int channel) const = 0;
    virtual void* data(int row, int column, int channel) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual eColorSpace colorSpace() const = 0;
    virtual int bitsPerChannel() const = 0;
    virtual int bytesPerChannel() const = 0;
    virtual int bitsPerPixel() const = 0;
    // Colour channels only; extra channels per pixel are not counted.
    virtual int bytesPerPixel() const = 0;
    virtual bool isByteEntry() const = 0;
    virtual bool isWordEntry() const = 0;
    virtual int channels() const = 0;
    virtual long long rowOffset() const = 0;
    virtual long long columnOffset() const = 0;
    virtual long long channelOffset() const = 0;
    // The attached private copy, or null; the image keeps ownership.
    virtual const tCM_ColorProfileIF* colorProfile() const = 0;
    // Attaches a private copy of the profile (or nothing for null); the previous copy is deleted.
    virtual void setColorProfile(const tCM_ColorProfileIF* profile) = 0;

    // --- in-place pixel operations on 8- and 16-bit samples ---
    // Writes an uncompressed PSD file; false when the image cannot be held by PSD or the file is not
    // written whole.
    virtual bool saveAsPSD(const QString& path) const = 0;
    // Per sample: v / max, times the channel's neutral factor (at most 1), through the curve, the
    // spline or 1/gamma, times gain (at most 1), stored back.
    virtual bool applyNeutralizeAndGamma(double* neutralFactors, const tCM_BezierLut* curve,
                                         const tCM_Spline1* spline, double gamma, double gain) = 0;
    // Divides every sample by the flat-field image's `channel`, normalised and divided by `level`.
    virtual bool applyShadingCorrection(const tCM_ColorImageIF& shading, double level, int channel) = 0;
    // Grey-world factors for channels 0..2 (three doubles) over the whole image or a region.
    virtual bool autoWhiteBalance(double* factors) const = 0;
    virtual bool autoWhiteBalance(double* factors, double left, double right, double top, double bottom) const = 0;
    virtual bool autoWhiteBalance(double* factors, int left, int right, int top, int bottom) const = 0;
    // Re-encodes channels 0..2 between the CIE (signed a, b) and ICC (offset a, b) Lab encodings.
    virtual bool convertLab_CIE2ICC() = 0;
    virtual bool convertLab_ICC2CIE() = 0;

    virtual bool copyFrom(const tCM_ColorImageIF& src) = 0;
    virtual bool copyFrom(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) = 0;
    // As copyFrom, but destination channels beyond the source's repeat its last channel
    // (a gray result copied into an RGB image becomes neutral).
    virtual bool copyFrom_fillChannels(const tCM_ColorImageIF& src) = 0;
    virtual bool copyFrom_fillChannels(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) = 0;
    virtual bool copyRowFrom(const tCM_ColorImageIF& src, int srcRow, int dstRow, bool fill) = 0;
    // Inverts channels firstChannel..lastChannel (a negative lastChannel means the last channel).
    virtual bool invert(int firstChannel, int lastChannel) = 0;

    // Factories: each returns a new image owned by the caller, or null when the layout cannot be
    // allocated or the QImage cannot be wrapped.

    // Owned, interleaved; channel offset -bytes when reversedChannels.
    static tCM_ColorImageIF* createColorImage(int width, int height, eColorSpace space, int bitsPerChannel,
                                              int channels, int extraChannels, bool reversedChannels);
    // The pixels of a 32-bit 0xAARRGGBB QImage (RGB32, ARGB32, ARGB32_Premultiplied) read in place
    // as red, green, blue; the alpha byte is never addressed. Null for a null image or another
    // format. The QImage must outlive the wrapper. This form only reads the pixel memory: do not
    // write through it.
    static tCM_ColorImageIF* createColorImage(const QImage& image, eColorSpace space);
    // The same for an image that is written to: the pixels are taken writable, so an image that
    // shares its pixels with another QImage is detached first and the other one is never changed.
    static tCM_ColorImageIF* createColorImage(QImage& image, eColorSpace space);
    // Caller memory with interleaved offsets; origin is channel 0 of the first pixel.
    static tCM_ColorImageIF* createColorImage(void* origin, int width, int height, eColorSpace space,
                                              int bitsPerChannel, int channels, int extraChannels,
                                              bool reversedChannels);
    static tCM_ColorImageIF* createColorImage(int width, int height, eColorSpace space, int bitsPerChannel,
                                              int channels, long long rowOffset, long long columnOffset,
                                              long long channelOffset);
    static tCM_ColorImageIF* createColorImage(void* origin, int width, int height, eColorSpace space,
                                              int bitsPerChannel, int channels, long long rowOffset,
                                              long long columnOffset, long long channelOffset);

    // How a 16-bit sample becomes an 8-bit one when images are copied between depths: v * 255 / 65535, rounded half
    // up in double precision, for every v. Whoever reduces 16-bit results of the engine itself uses it, so that its
    // bytes are the copy's.
    static const std::array<unsigned char, 65536>& eightBitSamples();

    // Converts this image, which must carry an attached profile, into a new owned image in
    // `target`; `white`, when given, replaces the target's media white point for the conversion.
    tCM_ColorImageIF* createMatched(const tCM_ColorProfileIF& target, tCM_ColorWorldIF::eRenderingIntent intent,
                                    tCM_ColorimetryIF::xyzColor* white) const;
};
