#include "tCM_ImageMatchIF.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatch.h"
#include "tCM_ColorWorld_MAX.h"

namespace {

// Through an integer transform of its own, or through the world's float transform.
class tCM_ImageMatch : public tCM_ImageMatchIF {
public:
    tCM_ImageMatch(const tCM_ColorWorld_MAX& world, cmsHTRANSFORM integer, const tCM_ColorImageIF& src,
                   const tCM_ColorImageIF& dst)
        : m_world(world)
        , m_integer(integer)
        , m_src(layoutOf(src))
        , m_dst(layoutOf(dst)) {}
    tCM_ImageMatch(const tCM_ImageMatch&) = delete;
    tCM_ImageMatch& operator=(const tCM_ImageMatch&) = delete;
    ~tCM_ImageMatch() override {
        if (m_integer)
            cmsDeleteTransform(m_integer);
    }

    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const override {
        if (!(layoutOf(src) == m_src) || !(layoutOf(dst) == m_dst) || src.width() != dst.width() ||
            src.height() != dst.height())
            return false;
        return m_integer ? m_world.matchImageInteger(src, dst, m_integer) : m_world.matchImageFloat(src, dst);
    }

private:
    struct Layout {
        tCM_ColorImageIF::eColorSpace space;
        int bits, channels;
        long long column, channel;
        bool operator==(const Layout& o) const {
            return space == o.space && bits == o.bits && channels == o.channels && column == o.column &&
                   channel == o.channel;
        }
    };
    static Layout layoutOf(const tCM_ColorImageIF& image) {
        return {image.colorSpace(), image.bitsPerChannel(), image.channels(), image.columnOffset(),
                image.channelOffset()};
    }

    const tCM_ColorWorld_MAX& m_world;
    cmsHTRANSFORM m_integer;
    const Layout m_src;
    const Layout m_dst;
};

} // namespace

tCM_ImageMatchIF* tCM_ImageMatchIF::createImageMatch(const tCM_ColorMatchIF& match, const tCM_ColorImageIF& src,
                                                     const tCM_ColorImageIF& dst, long long pixels) {
    const auto* own = dynamic_cast<const tCM_ColorMatch*>(&match);
    const tCM_ColorProfileIF* in = match.inputProfile();
    const tCM_ColorProfileIF* out = match.outputProfile();
    if (!own || !in || !out || src.colorSpace() != in->dataColorSpace() || dst.colorSpace() != out->dataColorSpace())
        return nullptr;
    const auto* world = dynamic_cast<const tCM_ColorWorld_MAX*>(own->directWorld());
    if (!world)
        return nullptr;
    // The path a whole image of that size takes: the integer one when it is large enough and lcms2 can
    // address the layouts, else the float one (whose transform is built here, not on the bands' threads).
    cmsUInt32Number inFormat = 0, outFormat = 0;
    cmsHTRANSFORM integer = nullptr;
    if (pixels >= tCM_ColorWorld_MAX::cIntegerPathMinPixels && world->integerFormats(src, dst, inFormat, outFormat))
        integer = world->createIntegerTransform(inFormat, outFormat);
    if (!integer && !world->isValid())
        return nullptr;
    return new tCM_ImageMatch(*world, integer, src, dst);
}
