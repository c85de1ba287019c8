#pragma once

#include "tCM_ColorWorld.h"
#include "tCM_ColorWorldCache.h"

#include <lcms2.h>

#include <QByteArray>
#include <memory>
#include <mutex>
#include <vector>

class tCM_ColorProfile_MAX;

// The colour world over LittleCMS. It holds one float transform on lcms2's normalised encodings
// (the reference for every result) and, built on first use, integer transforms for the 8- and
// 16-bit image layouts that lcms2 can address directly. The world keeps no pointer to the profiles
// it was made from: it serialises them once and builds every transform, the float one included,
// from those bytes.
//
// Threads: every transform is made without lcms2's one-pixel cache, and the float transform is
// built at most once and never changed after, so conversions of values, the float image path
// (matchImageFloat), matchNormalized and a caller's own integer transform run from any number of
// threads at once. matchImage and the two-argument matchImageInteger keep the world's integer
// transforms, which they make on first use: those two run on one thread at a time.
//
// Building a transform to a profile with tabulated tone curves costs milliseconds (lcms2 inverts
// each curve by search), and a large image converted through an integer transform never needs the
// float one: a world made with deferFloatTransform builds the float transform only when something
// first asks for it (any value, a small image, isValid()), once, whichever thread asks.
//
// Float transforms are kept for the next world of the same profile bytes and intent (tCM_ColorWorldCache): a step
// that is the same for every intent, as a proof's step to the display, is built once, not on every conversion.
class tCM_ColorWorld_MAX : public tCM_ColorWorld {
public:
    tCM_ColorWorld_MAX(const tCM_ColorProfile_MAX* src, const tCM_ColorProfile_MAX* dst, eRenderingIntent intent,
                       bool deferFloatTransform = false);
    tCM_ColorWorld_MAX(const tCM_ColorWorld_MAX&) = delete;
    tCM_ColorWorld_MAX& operator=(const tCM_ColorWorld_MAX&) = delete;
    ~tCM_ColorWorld_MAX() override;

    // True when the float transform could be built (building it now if it was deferred).
    bool isValid() const override { return floatTransform() != nullptr; }
    // True when the profiles were read and serialised: every transform can at least be attempted.
    bool isPrepared() const { return !m_srcBytes.isEmpty() && !m_dstBytes.isEmpty(); }
    // Builds the float transforms of several worlds at once, on the idle threads of tCM_ParallelRun and the
    // calling one; true when every one is valid. For conversions that need them all before they start.
    static bool buildFloatTransforms(const std::vector<const tCM_ColorWorld_MAX*>& worlds);
    bool matchColors(rgbColor* values, int n) const override;
    bool matchColors(const rgbColor* in, rgbColor* out, int n) const override;
    bool matchColors(const rgbColor* in, XYZColor* out, int n) const override;
    bool matchColors(const cmykColor* in, XYZColor* out, int n) const override;
    bool matchColors(const XYZColor* in, rgbColor* out, int n) const override;
    bool matchColors(const XYZColor* in, cmykColor* out, int n) const override;
    bool matchColors(const rgbColor* in, LabColor* out, int n) const override;
    bool matchColors(const cmykColor* in, LabColor* out, int n) const override;
    bool matchColors(const LabColor* in, rgbColor* out, int n) const override;
    bool matchColors(const LabColor* in, cmykColor* out, int n) const override;
    // Large 8/16-bit images whose layout lcms2 can address go through lcms2's integer path, the
    // rest through the float path row by row.
    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const override;

    // The two image paths, each on its own (the integer path refuses a layout it cannot address).
    bool matchImageFloat(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const;
    bool matchImageInteger(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const;

    // What a conversion made ready once needs, so that it can run on several threads at once. An integer
    // transform made by createIntegerTransform belongs to the caller, who runs it with
    // matchImageInteger(src, dst, transform) from as many threads as it likes.
    int inputChannels() const { return m_inChannels; }
    int outputChannels() const { return m_outChannels; }
    // n values on the float transform's encodings (0..1 for every channel: device values, L/100 and
    // (a + 128)/255 for L*a*b*, X/(1 + 32767/32768) for XYZ), unclamped; false without a transform.
    bool matchNormalized(const float* in, float* out, int n) const;
    // The lcms2 integer formats of two images' layouts; false when lcms2 cannot address them.
    bool integerFormats(const tCM_ColorImageIF& src, const tCM_ColorImageIF& dst, cmsUInt32Number& inFormat,
                        cmsUInt32Number& outFormat) const;
    // A new integer transform between the formats, built as the integer path builds its own; null when refused.
    cmsHTRANSFORM createIntegerTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat) const;
    // Runs a transform made by createIntegerTransform for the formats of exactly these images' layouts.
    bool matchImageInteger(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, cmsHTRANSFORM transform) const;

    // Images with fewer pixels than this take the float path: building an integer transform would
    // cost more than it saves.
    static constexpr long long cIntegerPathMinPixels = 4096;

    static cmsUInt32Number convertRenderingIntent(eRenderingIntent intent);

    // What the world converts with: the serialised bytes of both profiles and the intent. Two worlds of equal
    // identity convert alike.
    const tCM_ColorWorldCacheKey& identity() const { return m_identity; }
    // For measuring the first conversion of a kind: the kept float transforms are let go (worlds holding one keep
    // it).
    static void forgetKeptTransforms();

private:
    enum class Kind { Device, Lab, XYZ };
    struct IntegerTransform {
        cmsUInt32Number inFormat;
        cmsUInt32Number outFormat;
        cmsHTRANSFORM transform;
    };

    template <typename In, typename Out>
    bool convertValues(const In* in, Out* out, int n) const;
    bool checkImages(const tCM_ColorImageIF& src, const tCM_ColorImageIF& dst) const;
    // The float transform, built on the first call when it was deferred; null when lcms2 refused it.
    cmsHTRANSFORM floatTransform() const;
    // A transform between the serialised profiles with these formats and flags; null when refused.
    cmsHTRANSFORM createTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number flags) const;
    cmsHTRANSFORM integerTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat) const;
    static Kind kindOf(cmsColorSpaceSignature space);

    // Transforms live in lcms2's global context, which outlives every profile object.
    cmsContext m_context = nullptr;
    mutable std::once_flag m_cmmOnce;
    // The float transform, shared with the cache and with other worlds of the same identity.
    mutable std::shared_ptr<const void> m_cmm;
    cmsUInt32Number m_intent = 0;
    Kind m_inKind = Kind::Device;
    Kind m_outKind = Kind::Device;
    cmsUInt32Number m_inFormatSpace = 0; // lcms2 PT_ colour space of the integer formats
    cmsUInt32Number m_outFormatSpace = 0;
    int m_inChannels = 0;
    int m_outChannels = 0;
    QByteArray m_srcBytes;
    QByteArray m_dstBytes;
    tCM_ColorWorldCacheKey m_identity;
    mutable std::vector<IntegerTransform> m_integer;
};
