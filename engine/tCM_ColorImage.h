/*
 * Declares an image whose samples are found by adding row, column and channel offsets to one
 * origin, so interleaved, planar and bottom-up layouts share the same code. The constructor used
 * decides whether the pixel memory belongs to the image, and the destructor frees only what does.
 * After the allocating constructor, hasStorage() has to be checked before samples are touched. The
 * static offset helpers let a caller work out a layout's extent without making an image.
 */
#pragma once

#include "tCM_ColorImageIF.h"

// The one implementation of the engine's image: owns its buffer or uses memory it does not own.
class tCM_ColorImage : public tCM_ColorImageIF {
public:
    // Allocates and owns a buffer that holds every addressable sample. When the allocation fails
    // (or its size cannot be represented) the image has no storage: see hasStorage().
    tCM_ColorImage(int width, int height, eColorSpace space, int bitsPerChannel, int channels, long long rowOffset,
                   long long columnOffset, long long channelOffset);
    // Uses the memory at origin (the address of sample 0, 0, 0); owns nothing.
    tCM_ColorImage(void* origin, int width, int height, eColorSpace space, int bitsPerChannel, int channels,
                   long long rowOffset, long long columnOffset, long long channelOffset);
    // Not copyable: two images holding the same buffer and profile pointers would both delete
    // them.
    tCM_ColorImage(const tCM_ColorImage&) = delete;
    tCM_ColorImage& operator=(const tCM_ColorImage&) = delete;
    ~tCM_ColorImage() override;

    // The data methods do plain address arithmetic with no range check, so indices must lie inside
    // the image and the origin must not be null.
    const void* data(int row) const override;
    void* data(int row) override;
    const void* data(int row, int column, int channel) const override;
    void* data(int row, int column, int channel) override;
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    eColorSpace colorSpace() const override { return m_colorSpace; }
    int bitsPerChannel() const override { return m_bitsPerChannel; }
    int bytesPerChannel() const override { return bytesForBits(m_bitsPerChannel); }
    // Counts significant bits, while bytesPerPixel() counts storage: three 12-bit channels are 36
    // bits but take 6 bytes.
    int bitsPerPixel() const override { return m_channels * m_bitsPerChannel; }
    int bytesPerPixel() const override { return m_channels * bytesPerChannel(); }
    // Depths of 0 or less, or above 16, are neither byte nor word entries, and copyRowFrom refuses
    // them for rows that hold samples.
    bool isByteEntry() const override { return m_bitsPerChannel >= 1 && m_bitsPerChannel <= 8; }
    bool isWordEntry() const override { return m_bitsPerChannel >= 9 && m_bitsPerChannel <= 16; }
    int channels() const override { return m_channels; }
    long long rowOffset() const override { return m_rowOffset; }
    long long columnOffset() const override { return m_columnOffset; }
    long long channelOffset() const override { return m_channelOffset; }
    // The pointer stays owned by the image and dangles after the next setColorProfile() or the
    // image's destruction.
    const tCM_ColorProfileIF* colorProfile() const override { return m_profile; }
    void setColorProfile(const tCM_ColorProfileIF* profile) override;

    bool saveAsPSD(const QString& path) const override;
    bool applyNeutralizeAndGamma(double* neutralFactors, const tCM_BezierLut* curve, const tCM_Spline1* spline,
                                 double gamma, double gain) override;
    bool applyShadingCorrection(const tCM_ColorImageIF& shading, double level, int channel) override;
    bool autoWhiteBalance(double* factors) const override;
    bool autoWhiteBalance(double* factors, double left, double right, double top, double bottom) const override;
    bool autoWhiteBalance(double* factors, int left, int right, int top, int bottom) const override;
    bool convertLab_CIE2ICC() override;
    bool convertLab_ICC2CIE() override;

    bool copyFrom(const tCM_ColorImageIF& src) override;
    bool copyFrom(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) override;
    bool copyFrom_fillChannels(const tCM_ColorImageIF& src) override;
    bool copyFrom_fillChannels(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) override;
    // Returns false, writing nothing, when either row is out of range, the widths differ or a
    // depth is unsupported.
    bool copyRowFrom(const tCM_ColorImageIF& src, int srcRow, int dstRow, bool fill) override;
    bool invert(int firstChannel, int lastChannel) override;

    // False only for an owning image whose buffer could not be allocated.
    bool hasStorage() const { return m_origin != nullptr || m_ownedBytes == 0; }
    // Bytes of the owned buffer (0 for an image that does not own its memory).
    long long ownedBytes() const { return m_ownedBytes; }
    // The lowest address of the block, which differs from sample 0, 0, 0 when an offset is
    // negative; null for borrowed memory.
    const unsigned char* ownedBuffer() const { return m_buffer; }

    // Rounds up to whole bytes: 8 bits give 1, 9 to 16 give 2.
    static int bytesForBits(int bits) { return (bits + 7) / 8; }
    // Offset of the first byte of the farthest sample, so a buffer size also needs that sample's
    // own bytes. Never below 0, as minOffset is never above it.
    static long long maxOffset(int width, int height, int channels, long long rowOffset, long long columnOffset,
                               long long channelOffset);
    static long long minOffset(int width, int height, int channels, long long rowOffset, long long columnOffset,
                               long long channelOffset);
    // The offsets are long long, so each product is formed in that type and not in int.
    static long long offset(int row, int column, int channel, long long rowOffset, long long columnOffset,
                            long long channelOffset) {
        return row * rowOffset + column * columnOffset + channel * channelOffset;
    }

private:
    bool copyRows(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow, bool fill);

    // The block to delete, or null when the image has none of its own.
    unsigned char* m_buffer = nullptr;
    // Address of sample 0, 0, 0, from which all sample addresses are reckoned.
    unsigned char* m_origin = nullptr;
    int m_width = 0;
    int m_height = 0;
    eColorSpace m_colorSpace = tCM_ColorProfileIF::cs_None;
    int m_bitsPerChannel = 0;
    int m_channels = 0;
    long long m_rowOffset = 0;
    long long m_columnOffset = 0;
    long long m_channelOffset = 0;
    // The image's own copy, deleted with it.
    tCM_ColorProfileIF* m_profile = nullptr;
    // The size asked for, kept even when the allocation failed.
    long long m_ownedBytes = 0;
};
