#pragma once

#include <lcms2.h>

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

// The proof road computed independently, straight through LittleCMS: every step a double-precision transform
// without lcms2's optimisations, its result clipped to its range before the next step, one rounding to 8 bits at
// the end. The profiles are private copies, the output profile of a step with its media white replaced by D50
// when the road does so.
namespace ProofChainOracle {

struct Step {
    cmsHPROFILE from;
    cmsHPROFILE to;
    cmsUInt32Number intent;
    bool forceD50White;
};

// Doubles on 0..1 for every channel of every colour space.
inline cmsUInt32Number doubles(cmsUInt32Number channels) {
    return FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
}

inline cmsHPROFILE copyOf(cmsHPROFILE profile, bool d50White) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return nullptr;
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return nullptr;
    cmsHPROFILE copy = cmsOpenProfileFromMem(bytes.constData(), size);
    // As the road's white override: a profile without the tag stays as it is.
    if (copy && d50White && cmsIsTag(copy, cmsSigMediaWhitePointTag))
        cmsWriteTag(copy, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return copy;
}

class Chain {
public:
    explicit Chain(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            cmsHPROFILE from = copyOf(s.from, false);
            cmsHPROFILE to = copyOf(s.to, s.forceD50White);
            const cmsUInt32Number in = cmsChannelsOf(cmsGetColorSpace(from));
            const cmsUInt32Number out = cmsChannelsOf(cmsGetColorSpace(to));
            m_transforms.push_back(cmsCreateTransform(from, doubles(in), to, doubles(out), s.intent,
                                                      cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
            m_channels.push_back(int(out));
            cmsCloseProfile(from);
            cmsCloseProfile(to);
        }
    }
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain() {
        for (cmsHTRANSFORM t : m_transforms)
            if (t)
                cmsDeleteTransform(t);
    }
    bool isValid() const {
        return !m_transforms.empty() &&
               std::all_of(m_transforms.begin(), m_transforms.end(), [](cmsHTRANSFORM t) { return t != nullptr; });
    }

    // The chain's values (0..1, clipped after every step) for n colours of `in` (0..1).
    std::vector<double> run(std::vector<double> values, int n) const {
        for (std::size_t i = 0; i < m_transforms.size(); ++i) {
            std::vector<double> out(std::size_t(n) * std::size_t(m_channels[i]));
            cmsDoTransform(m_transforms[i], values.data(), out.data(), cmsUInt32Number(n));
            for (double& v : out)
                v = std::clamp(v, 0.0, 1.0);
            values.swap(out);
        }
        return values;
    }

    // An RGB32 image through the chain (red, green and blue in, the last step's first three channels out).
    QImage run(const QImage& image) const {
        const int n = image.width() * image.height();
        std::vector<double> in;
        in.reserve(std::size_t(n) * 3);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                in.insert(in.end(), {qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0});
            }
        const std::vector<double> out = run(in, n);
        const int channels = m_channels.back();
        QImage result(image.size(), QImage::Format_RGB32);
        const auto level = [](double v) { return int(std::floor(v * 255.0 + 0.5)); };
        for (int i = 0; i < n; ++i) {
            const double* v = out.data() + std::size_t(i) * std::size_t(channels);
            result.setPixel(
                i % image.width(), i / image.width(),
                qRgb(level(v[0]), level(v[std::min(1, channels - 1)]), level(v[std::min(2, channels - 1)])));
        }
        return result;
    }

private:
    std::vector<cmsHTRANSFORM> m_transforms;
    std::vector<int> m_channels;
};

} // namespace ProofChainOracle
