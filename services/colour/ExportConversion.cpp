#include "ExportConversion.h"

#include "ColorRoadBands.h"
#include "ColorRoadPlan.h"
#include "ColorServicesV2.h"
#include "Global.h"
#include "ParallelBands.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ImageMatchIF.h"

namespace {

using CS = tCM_ColorProfileIF;
using Profile = std::unique_ptr<CS>;

ProfileData sourceRecord(const ProfileData& source) {
    if (source.builtInProfile != BuiltInProfile::None)
        return source;
    const ProfileService* catalogue = Global::shared()->profileService;
    return catalogue ? catalogue->getProfileByName(QStringLiteral("sRGB")) : ProfileData();
}

// The pixels of a band of 32-bit rows as the engine reads the source: through the gray channel for a gray profile.
std::unique_ptr<tCM_ColorImageIF> sourceView(const uchar* rows, qsizetype stride, int width, int count,
                                             const CS& profile) {
    const QImage band(rows, width, count, stride, QImage::Format_RGB32);
    return std::unique_ptr<tCM_ColorImageIF>(ColorServicesV2::createSourceImage(band, profile));
}

} // namespace

ExportConversion::~ExportConversion() = default;

std::unique_ptr<ExportConversion> ExportConversion::prepare(const ProfileData& source, const ProfileData& target,
                                                            RenderingIntent intent, int width, int height) {
    if (width < 1 || height < 1)
        return nullptr;
    std::unique_ptr<ExportConversion> conversion(new ExportConversion);
    conversion->m_width = width;
    // Nothing to convert to: the road copies red, green and blue as they are (the gray channel for a gray source).
    if (target.builtInProfile == BuiltInProfile::None) {
        if (source.builtInProfile != BuiltInProfile::None) {
            conversion->m_source.reset(ColorServicesV2::createEngineProfile(source));
            if (!conversion->m_source)
                return nullptr;
            conversion->m_graySource = conversion->m_source->dataColorSpace() == CS::cs_GRAY;
        }
        return conversion;
    }
    conversion->m_source.reset(ColorServicesV2::createEngineProfile(sourceRecord(source)));
    conversion->m_target.reset(ColorServicesV2::createEngineProfile(target));
    const CS* from = conversion->m_source.get();
    const CS* to = conversion->m_target.get();
    if (!from || !to || from->isDCP())
        return nullptr;
    const CS::eColorSpace space = to->dataColorSpace();
    if (space != CS::cs_RGB && space != CS::cs_CMYK)
        return nullptr;
    conversion->m_space = space == CS::cs_CMYK ? ProfileColorSpace::Cmyk : ProfileColorSpace::Rgb;
    conversion->m_match = ColorRoadPlan::output(*from, *to, intent).steps().front().makeMatch();
    if (!conversion->m_match)
        return nullptr;
    // One row of each layout, as the road makes its conversion: an RGB target's step ends in its 16-bit working
    // image, a CMYK target's in the 8-bit inks.
    QImage row(width, 1, QImage::Format_RGB32);
    if (row.isNull())
        return nullptr;
    const std::unique_ptr<tCM_ColorImageIF> in(ColorServicesV2::createSourceImage(row, *from));
    const std::unique_ptr<tCM_ColorImageIF> out(
        conversion->m_space == ProfileColorSpace::Cmyk
            ? tCM_ColorImageIF::createColorImage(width, 1, CS::cs_CMYK, 8, 4, 0, false)
            : tCM_ColorImageIF::createColorImage(width, 1, CS::cs_RGB, 16, 3, 0, false));
    if (!in || !out)
        return nullptr;
    conversion->m_imageMatch.reset(
        tCM_ImageMatchIF::createImageMatch(*conversion->m_match, *in, *out, (long long)width * height));
    if (!conversion->m_imageMatch)
        return nullptr;
    return conversion;
}

bool ExportConversion::convert(const uchar* in, qsizetype inStride, uchar* out, qsizetype outStride, int rows) const {
    const int width = m_width;
    if (!in || !out || rows < 0)
        return false;
    return ParallelBands::runRows(width, rows, [&](int first, int count) {
        if (count < 1)
            return true;
        const uchar* from = in + qsizetype(first) * inStride;
        uchar* to = out + qsizetype(first) * outStride;
        if (!m_imageMatch) {
            // Red, green and blue as they are, or the gray channel (green) in all three.
            for (int y = 0; y < count; ++y) {
                const auto* source = reinterpret_cast<const QRgb*>(from + qsizetype(y) * inStride);
                auto* target = reinterpret_cast<QRgb*>(to + qsizetype(y) * outStride);
                for (int x = 0; x < width; ++x) {
                    const QRgb p = source[x];
                    target[x] = m_graySource ? qRgb(qGreen(p), qGreen(p), qGreen(p)) : (p | 0xFF000000u);
                }
            }
            return true;
        }
        const std::unique_ptr<tCM_ColorImageIF> source = sourceView(from, inStride, width, count, *m_source);
        if (!source)
            return false;
        if (m_space == ProfileColorSpace::Cmyk) {
            const std::unique_ptr<tCM_ColorImageIF> inks(tCM_ColorImageIF::createColorImage(
                to, width, count, CS::cs_CMYK, 8, 4, (long long)outStride, 4LL, 1LL));
            return inks && m_imageMatch->matchImage(*source, *inks);
        }
        // The step's 16-bit result, laid out as the road's working image, in memory this thread keeps: an image of
        // the engine's own would be cleared for every piece.
        thread_local std::vector<quint16> samples;
        const size_t needed = size_t(width) * size_t(count) * 3;
        if (samples.size() < needed)
            samples.resize(needed);
        const std::unique_ptr<tCM_ColorImageIF> working(
            tCM_ColorImageIF::createColorImage(samples.data(), width, count, CS::cs_RGB, 16, 3, 6LL * width, 6LL, 2LL));
        if (!working || !m_imageMatch->matchImage(*source, *working))
            return false;
        // Rounded into 8 bits as the road's copy of its working image rounds.
        const auto& eight = tCM_ColorImageIF::eightBitSamples();
        for (int y = 0; y < count; ++y) {
            const quint16* w = samples.data() + size_t(y) * size_t(width) * 3;
            auto* target = reinterpret_cast<QRgb*>(to + qsizetype(y) * outStride);
            for (int x = 0; x < width; ++x, w += 3)
                target[x] = qRgb(eight[w[0]], eight[w[1]], eight[w[2]]);
        }
        return true;
    });
}

ProfileColorSpace ExportConversion::targetSpace(const ProfileData& target) {
    if (target.builtInProfile == BuiltInProfile::None) {
        return ProfileColorSpace::Rgb;
    }
    const Profile profile(ColorServicesV2::createEngineProfile(target));
    if (!profile) {
        return ProfileColorSpace::Rgb;
    }
    switch (profile->dataColorSpace()) {
    case CS::cs_RGB:
        return ProfileColorSpace::Rgb;
    case CS::cs_CMYK:
        return ProfileColorSpace::Cmyk;
    case CS::cs_GRAY:
        return ProfileColorSpace::Gray;
    default:
        return ProfileColorSpace::Other;
    }
}

std::unique_ptr<tCM_ColorImageIF> ExportConversion::toCmyk(const QImage& image, const ProfileData& source,
                                                           const ProfileData& target, RenderingIntent intent) {
    ProfileData from = source;
    if (from.builtInProfile == BuiltInProfile::None) {
        const ProfileService* catalogue = Global::shared()->profileService;
        from = catalogue ? catalogue->getProfileByName(QStringLiteral("sRGB")) : ProfileData();
    }
    const Profile sourceProfile(ColorServicesV2::createEngineProfile(from));
    const Profile targetProfile(ColorServicesV2::createEngineProfile(target));
    if (!sourceProfile || !targetProfile || targetProfile->dataColorSpace() != CS::cs_CMYK) {
        return nullptr;
    }
    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // A gray photograph is read through its gray channel, as the colour road reads it.
    const std::unique_ptr<tCM_ColorImageIF> pixels(ColorServicesV2::createSourceImage(input, *sourceProfile));
    std::unique_ptr<tCM_ColorImageIF> inks(
        tCM_ColorImageIF::createColorImage(input.width(), input.height(), CS::cs_CMYK, 8, 4, 0, false));
    if (!pixels || !inks) {
        return nullptr;
    }
    if (!ColorRoadBands::run(ColorRoadPlan::output(*sourceProfile, *targetProfile, intent), *pixels, *inks)) {
        return nullptr;
    }
    return inks;
}
