// DNG camera profile bytes: the factory, every query, the colour operations on a few colours and a small
// image, the writer (updateBuffer) and the byte-level helpers (setDescription, dataDCPCurve).
#include "FuzzSupport.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileDCP.h"

#include <memory>

namespace {

using DCP = tCM_ColorProfileDCP;
using P = tCM_ColorProfileIF;
} // namespace
// Results land here so the calls are not optimised away.
double gSink = 0;
namespace {

void queryEverything(DCP& profile) {
    gSink += profile.isValid() + profile.isTwoIlluminant() + profile.lightSource1() + profile.lightSource2();
    gSink += double(profile.privateData().size() + profile.description().size() + profile.uniqueCameraModel().size() +
                    profile.copyright().size() + profile.buffer().size());
    gSink += profile.dataColorSpace() + profile.defaultBlackRender() + profile.embedPolicy() +
             profile.hueSatMapEncoding() + profile.toneCurve().size();
    double m[3][3];
    profile.colorMatrix1(m);
    profile.colorMatrix2(m);
    profile.forwardMatrix1(m);
    profile.forwardMatrix2(m);
    const double neutral[3] = {0.5, 1.0, 0.7};
    for (double kelvin : {2856.0, 5000.0, 6504.0}) {
        profile.setTemperature(kelvin);
        gSink += profile.getWeightFromTemperature() + profile.getColorMatrix(m) + profile.getForwardMatrix(m) +
                 profile.getCam2xyzOLD(m) + profile.getCam2xyz(neutral, m) + profile.getCam2xyz(nullptr, m);
    }
    P::xyzColor xyz;
    int err = 0;
    gSink += profile.getXYZTag(P::tag_wtpt, xyz, &err);
    if (double* map = profile.createHueSatMap()) {
        gSink += map[0];
        delete[] map;
    }
    const tCM_ColorimetryIF::rgbColor colours[] = {{0, 0, 0}, {1, 1, 1}, {0.2, 0.5, 0.9}, {1, 0, 0}, {0, 1e-9, 0.5}};
    P::xyzColor out[5];
    gSink += profile.matchColors(colours, out, 5, neutral) + profile.matchColors(colours, out, 5, nullptr);
    std::unique_ptr<tCM_ColorImageIF> src(tCM_ColorImageIF::createColorImage(4, 2, P::cs_RGB, 16, 3, 0, false));
    std::unique_ptr<tCM_ColorImageIF> dst(tCM_ColorImageIF::createColorImage(4, 2, P::cs_XYZ, 16, 3, 0, false));
    if (src && dst) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c)
                    *static_cast<unsigned short*>(src->data(y, x, c)) = static_cast<unsigned short>(x * 16000 + c);
        gSink += profile.matchImage(*src, *dst, neutral);
    }
    std::unique_ptr<DCP> copy(DCP::createProfile(profile));
    if (copy && copy->updateBuffer())
        std::unique_ptr<DCP>(DCP::createProfile(copy->buffer()));
}

} // namespace

VD_FUZZ_PREPARE(FuzzSupport::App::Core)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    std::unique_ptr<DCP> profile(DCP::createProfile(input));
    if (profile)
        queryEverything(*profile);
    // The constructor itself keeps what it could read even when the profile is not valid.
    DCP direct(input);
    gSink += direct.hueSatMap1().size() + direct.lookTable().size();

    QByteArray bytes = input;
    int channels = 0, entries = 0, bits = 0;
    bool bigEndian = false;
    void* c[3] = {};
    if (DCP::dataDCPCurve(bytes, &channels, &entries, &bits, &bigEndian, &c[0], &c[1], &c[2]) && c[0]) {
        const auto* b = static_cast<const unsigned char*>(c[0]);
        for (long long i = 0; i < 2ll * entries * (bits / 8); ++i)
            gSink += b[i];
    }
    QByteArray renamed = input;
    if (DCP::setDescription(renamed, QStringLiteral("A rather long profile name for a camera profile")))
        std::unique_ptr<DCP>(DCP::createProfile(renamed));
    return 0;
}
