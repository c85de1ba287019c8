// ICC profile bytes: the profile factory, every query of the profile made and conversions from and to it, the
// byte-level helpers (setDescription, isLutType, dataA2BxCurve) and the profile buffer functions, on memory and on
// a file.
#include "FuzzSupport.h"
#include "ICC_ProfileBuffer.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfile.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorWorldIF.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using P = tCM_ColorProfileIF;
} // namespace
// Results land here so the calls are not optimised away.
unsigned gSink = 0;
namespace {

void touch(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        gSink += b[i];
}

void queryEverything(P& profile) {
    gSink += profile.isValid() + profile.isDCP() + profile.isTwoIlluminant();
    gSink += unsigned(profile.dataColorSpace()) + unsigned(profile.profileConnectionSpace()) +
             unsigned(profile.profileClass());
    gSink += unsigned(profile.description().size() + profile.buffer().size() + profile.privateData().size() +
                      profile.path().size() + profile.uniqueCameraModel().size());
    double m[3][3];
    P::xyzColor three[3], r, g, b;
    gSink += profile.getColorants(m) + profile.getColorants(three) + profile.getColorants(&r, &g, &b);
    std::vector<int> curves[3];
    double gammas[3];
    bool flags1[3], flags2[3];
    gSink += profile.getTRCs(curves, gammas, flags1, flags2);
    const P::eTagID tags[] = {P::tag_rXYZ, P::tag_gXYZ, P::tag_bXYZ, P::tag_wtpt, P::tag_bkpt, P::tag_lumi,
                              P::tag_chad, P::tag_desc, P::tag_cprt, P::tag_dmnd, P::tag_dmdd, P::tag_rTRC,
                              P::tag_gTRC, P::tag_bTRC, P::tag_kTRC, P::tag_A2B0, P::tag_targ};
    for (P::eTagID tag : tags) {
        QString text;
        P::xyzColor xyz;
        int err = 0;
        std::vector<int> curve;
        double gamma = 0;
        gSink += profile.getMatrixTag(tag, m) + profile.getTextTag(tag, text) + profile.getXYZTag(tag, xyz, &err) +
                 profile.getTRCTag(tag, &curve, &gamma);
    }
    gSink += profile.update();
    std::unique_ptr<P> copy(P::createProfile(profile));
    if (copy) {
        int err = 0;
        copy->setXYZTag(P::tag_wtpt, P::xyzColor{0.9642, 1.0, 0.8249}, &err);
        copy->setTRCTag(P::tag_rTRC, 2.2);
        gSink += unsigned(copy->buffer().size());
    }
}

// Conversions through the profile, from it and to it, in two intents: what makes LittleCMS read the tags a
// transform is built from (the float tags first).
void convertThrough(const P& profile) {
    const std::unique_ptr<P> srgb(P::createSRGBProfile());
    if (!srgb)
        return;
    for (auto intent : {tCM_ColorWorldIF::ri_Perceptual, tCM_ColorWorldIF::ri_RelativeColorimetric}) {
        for (bool from : {true, false}) {
            std::unique_ptr<tCM_ColorMatchIF> match(tCM_ColorMatchIF::createColorMatch(
                from ? profile : *srgb, from ? *srgb : profile, intent, tCM_ColorMatchIF::c_blackPointComp_auto,
                tCM_ColorMatchIF::c_blackPointComp_auto));
            tCM_ColorimetryIF::rgbColor colours[3] = {{0, 0, 0}, {0.5, 0.25, 0.75}, {1, 1, 1}};
            if (match && match->matchColors(colours, 3))
                gSink += unsigned(colours[1].g * 1000);
        }
    }
}

void byteHelpers(const QByteArray& input) {
    QByteArray bytes = input;
    gSink += P::isLutType(bytes);
    const P::eTagID lutTags[] = {P::tag_A2B0, P::tag_A2B1, P::tag_B2A0};
    for (P::eTagID tag : lutTags) {
        int channels = 0, entries = 0, bits = 0;
        bool flag = false;
        void* c[3] = {};
        if (P::dataA2BxCurve(bytes, tag, &channels, &entries, &bits, &flag, &c[0], &c[1], &c[2]))
            for (int i = 0; i < 3 && i < channels; ++i)
                touch(c[i], std::size_t(entries) * std::size_t(bits / 8));
    }
    QByteArray renamed = input;
    if (P::setDescription(renamed, QStringLiteral("A longer description than most profiles carry \u00e9")))
        std::unique_ptr<P>(P::createProfile(renamed));
    QByteArray shortened = input;
    P::setDescription(shortened, QStringLiteral("x"));
}

void bufferFunctions(const QByteArray& input) {
    // In memory, bounded by the bytes held (the record's own buffer).
    ICS_PROFILE record;
    record.buffer = static_cast<unsigned char*>(std::malloc(std::size_t(input.size()) + 1));
    if (!record.buffer)
        return;
    std::memcpy(record.buffer, input.constData(), std::size_t(input.size()));
    record.bufferSize = input.size();
    auto* bytes = reinterpret_cast<char*>(record.buffer);
    if (ICC_PB_Load_Profile(bytes, &record) == ICC_PB_noErr)
        for (long long i = 0; i < record.tagCount; ++i)
            touch(record.tagData[i], std::size_t(record.tagSizes[i]));
    // ICC_PB_Load_Tag trusts the header's size: only hand it bytes that hold what they declare.
    const unsigned declared = input.size() >= 4 ? (unsigned(std::uint8_t(input[0])) << 24) |
                                                      (unsigned(std::uint8_t(input[1])) << 16) |
                                                      (unsigned(std::uint8_t(input[2])) << 8) | std::uint8_t(input[3])
                                                : 0;
    if (input.size() >= 4 && declared <= unsigned(input.size())) {
        unsigned length = 0;
        if (ICC_PB_Load_Tag(bytes, P::tag_desc, &length, nullptr) == ICC_PB_noErr) {
            std::vector<char> tag(length + 1);
            ICC_PB_Load_Tag(bytes, P::tag_desc, &length, tag.data());
        }
    }
    ICC_PB_DisposeProfileInMemory(&record);

    // On a file: the two-call read, then a rewrite with one tag replaced and one added.
    const QString path = FuzzSupport::writeFile(QStringLiteral("profile.icc"), input);
    if (path.isEmpty())
        return;
    QByteArray encoded = path.toUtf8();
    unsigned length = 0;
    int err = 0;
    if (ICC_PB_getProfileTag(encoded.data(), P::tag_desc, &length, nullptr, &err)) {
        std::vector<char> tag(length + 1);
        ICC_PB_getProfileTag(encoded.data(), P::tag_desc, &length, tag.data(), &err);
    }
    char text[] = "text\0\0\0\0fuzz";
    unsigned n = sizeof(text);
    ICC_PB_setProfileTag(encoded.data(), P::tag_cprt, &n, text, &err);
    ICC_PB_setProfileTag(encoded.data(), tCM_Signature("zzzz"), &n, text, &err);
    std::unique_ptr<P>(P::createProfile(path, false));
}

} // namespace

VD_FUZZ_PREPARE(FuzzSupport::App::Core)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    std::unique_ptr<P> profile(tCM_ColorProfile::createProfile(input));
    if (profile) {
        queryEverything(*profile);
        convertThrough(*profile);
    }
    byteHelpers(input);
    bufferFunctions(input);
    return 0;
}
