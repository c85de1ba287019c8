#include "tCM_ColorMatch.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileDCPIF.h"
#include "tCM_ColorWorld.h"

#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

using CS = tCM_ColorProfileIF;
using XYZColor = tCM_ColorimetryIF::XYZColor;

// The D50 connection-space white on the Y = 100 scale.
constexpr XYZColor cWhite{96.422, 100.0, 82.521};

double requested(double y) {
    return y >= 0.0 ? y : tCM_ColorMatchIF::c_blackPointComp_invalid;
}

void setIdentity(double m[3][3]) {
    tCM_ColorimetryIF::setUnity(m);
}

void multiply(const double m[3][3], XYZColor& c) {
    const double v[3] = {c.X, c.Y, c.Z};
    double r[3];
    tCM_ColorimetryIF::mult(m, v, r);
    c = {r[0], r[1], r[2]};
}

void readChad(const tCM_ColorProfileIF& profile, double chad[3][3], double inverse[3][3]) {
    if (!profile.getMatrixTag(CS::tag_chad, chad)) {
        setIdentity(chad);
        setIdentity(inverse);
        return;
    }
    if (!tCM_ColorimetryIF::invert(chad, inverse))
        setIdentity(inverse);
}

tCM_ColorimetryIF::xyzColor readLumi(const tCM_ColorProfileIF& profile) {
    tCM_ColorimetryIF::xyzColor lumi{};
    if (!profile.getXYZTag(CS::tag_lumi, lumi, nullptr))
        return {0.0, 1.0, 0.0};
    return {lumi.X * 0.01, lumi.Y * 0.01, lumi.Z * 0.01};
}

std::unique_ptr<XYZColor[]> xyzArray(int n) {
    return std::unique_ptr<XYZColor[]>(new (std::nothrow) XYZColor[n]);
}

std::unique_ptr<tCM_ColorImageIF> xyzImage(int width, int height) {
    return std::unique_ptr<tCM_ColorImageIF>(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_XYZ, 16, 3, 0, false));
}

} // namespace

const double tCM_ColorMatchIF::c_blackPointComp_auto = -2.0;
const double tCM_ColorMatchIF::c_blackPointComp_invalid = -1.0;

// --- factories ---

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch() {
    return new tCM_ColorMatch(nullptr, nullptr, tCM_ColorWorldIF::ri_Perceptual, -1.0, -1.0);
}

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch(const tCM_ColorMatchIF& other) {
    const tCM_ColorProfileIF* in = other.inputProfile();
    const tCM_ColorProfileIF* out = other.outputProfile();
    return new tCM_ColorMatch(in ? CS::createProfile(*in) : nullptr, out ? CS::createProfile(*out) : nullptr,
                              other.renderingIntent(), other.blackPointComp_srcY(), other.blackPointComp_dstY());
}

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch(const QString& src, const QString& dst, eRenderingIntent intent,
                                                     double srcY, double dstY) {
    return new tCM_ColorMatch(CS::createProfile(src, false), CS::createProfile(dst, false), intent, srcY, dstY);
}

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch(const QString& src, const tCM_ColorProfileIF& dst,
                                                     eRenderingIntent intent, double srcY, double dstY) {
    return new tCM_ColorMatch(CS::createProfile(src, false), CS::createProfile(dst), intent, srcY, dstY);
}

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch(const tCM_ColorProfileIF& src, const QString& dst,
                                                     eRenderingIntent intent, double srcY, double dstY) {
    return new tCM_ColorMatch(CS::createProfile(src), CS::createProfile(dst, false), intent, srcY, dstY);
}

tCM_ColorMatchIF* tCM_ColorMatchIF::createColorMatch(const tCM_ColorProfileIF& src, const tCM_ColorProfileIF& dst,
                                                     eRenderingIntent intent, double srcY, double dstY) {
    return new tCM_ColorMatch(CS::createProfile(src), CS::createProfile(dst), intent, srcY, dstY);
}

void tCM_ColorMatchIF::test() {
    tCM_ColorMatch::test();
}

void tCM_ColorMatchIF::testBlackPointCompensation() {
    tCM_ColorMatch::testBlackPointCompensation();
}

// --- life cycle ---

tCM_ColorMatch::tCM_ColorMatch(tCM_ColorProfileIF* src, tCM_ColorProfileIF* dst, int intent, double srcY, double dstY)
    : srcProfile(src)
    , dstProfile(dst)
    , xyzProfile(CS::createXYZProfile())
    , intent(intent)
    , bpcSrcYRequested(requested(srcY))
    , bpcDstYRequested(requested(dstY))
    , srcSpace(src ? src->dataColorSpace() : CS::cs_None)
    , dstSpace(dst ? dst->dataColorSpace() : CS::cs_None) {
    setIdentity(srcChad);
    setIdentity(srcChadInverse);
    setIdentity(dstChad);
    setIdentity(dstChadInverse);
}

tCM_ColorMatch::~tCM_ColorMatch() {
    invalidateMatchWorld();
    delete srcProfile;
    delete dstProfile;
    delete xyzProfile;
}

void tCM_ColorMatch::invalidateMatchWorld() const {
    delete matchWorld;
    delete toXYZWorld;
    delete fromXYZWorld;
    matchWorld = toXYZWorld = fromXYZWorld = nullptr;
    bpcSrcY = bpcDstY = c_blackPointComp_invalid;
    setIdentity(srcChad);
    setIdentity(srcChadInverse);
    setIdentity(dstChad);
    setIdentity(dstChadInverse);
    srcLumi = dstLumi = {0.0, 1.0, 0.0};
}

const tCM_ColorProfileIF* tCM_ColorMatch::effectiveSource() const {
    // A camera profile delivers XYZ: the worlds start from the XYZ profile.
    if (xyzProfile && srcProfile && srcProfile->isDCP())
        return xyzProfile;
    return srcProfile;
}

void tCM_ColorMatch::updateMatchWorld() const {
    invalidateMatchWorld();
    const tCM_ColorProfileIF* source = effectiveSource();
    if (!source || !dstProfile || !source->isValid() || !dstProfile->isValid())
        return;
    if (intent == tCM_ColorWorldIF::ri_RelativeColorimetricBPC) {
        bpcSrcY = bpcSrcYRequested >= 0.0 ? bpcSrcYRequested : estimateBlackPoint(*srcProfile);
        bpcDstY = bpcDstYRequested >= 0.0 ? bpcDstYRequested : estimateBlackPoint(*dstProfile);
        if (xyzProfile) {
            toXYZWorld =
                tCM_ColorWorldIF::createMatchWorld(source, xyzProfile, tCM_ColorWorldIF::ri_RelativeColorimetric);
            fromXYZWorld =
                tCM_ColorWorldIF::createMatchWorld(xyzProfile, dstProfile, tCM_ColorWorldIF::ri_RelativeColorimetric);
        }
    } else {
        // A match converting a large image needs only an integer transform: the float one waits until asked.
        matchWorld = tCM_ColorWorld::createDeferredMatchWorld(source, dstProfile, eRenderingIntent(intent));
    }
    readChad(*source, srcChad, srcChadInverse);
    readChad(*dstProfile, dstChad, dstChadInverse);
    srcLumi = readLumi(*source);
    dstLumi = readLumi(*dstProfile);
}

const tCM_ColorWorldIF* tCM_ColorMatch::directWorld() const {
    if (!srcProfile || srcProfile->isDCP() || intent == tCM_ColorWorldIF::ri_RelativeColorimetricBPC)
        return nullptr;
    if (!matchWorld)
        updateMatchWorld();
    return matchWorld;
}

bool tCM_ColorMatch::ready(CS::eColorSpace in, CS::eColorSpace out, const void* a, const void* b, int n) const {
    if (!a || !b || n < 1 || srcSpace != in || dstSpace != out)
        return false;
    if (!matchWorld && (!toXYZWorld || !fromXYZWorld))
        updateMatchWorld();
    return matchWorld || (toXYZWorld && fromXYZWorld);
}

// --- black-point compensation ---

double tCM_ColorMatch::estimateBlackPoint(const tCM_ColorProfileIF& profile) const {
    if (!xyzProfile)
        return c_blackPointComp_invalid;
    std::unique_ptr<tCM_ColorWorldIF> toDevice(
        tCM_ColorWorldIF::createMatchWorld(xyzProfile, &profile, tCM_ColorWorldIF::ri_Perceptual));
    std::unique_ptr<tCM_ColorWorldIF> back(
        tCM_ColorWorldIF::createMatchWorld(&profile, xyzProfile, tCM_ColorWorldIF::ri_RelativeColorimetric));
    if (!toDevice || !back)
        return c_blackPointComp_invalid;
    std::unique_ptr<tCM_ColorImageIF> xyz = xyzImage(1, 1);
    if (!xyz)
        return c_blackPointComp_invalid;
    std::memset(xyz->data(0, 0, 0), 0, 6);
    int channels = 0;
    switch (profile.dataColorSpace()) {
    case CS::cs_CMYK:
        channels = 4;
        break;
    case CS::cs_RGB:
        channels = 3;
        break;
    case CS::cs_Lab:
    case CS::cs_XYZ:
        return 0.0;
    default:
        return c_blackPointComp_invalid;
    }
    std::unique_ptr<tCM_ColorImageIF> device(
        tCM_ColorImageIF::createColorImage(1, 1, profile.dataColorSpace(), 16, channels, 0, false));
    if (!device || !toDevice->matchImage(*xyz, *device) || !back->matchImage(*device, *xyz))
        return c_blackPointComp_invalid;
    std::uint16_t y;
    std::memcpy(&y, xyz->data(0, 0, 1), sizeof y);
    return y / 327.68;
}

bool tCM_ColorMatch::compensationFactor(double& c) const {
    if (!(bpcSrcY >= 0.0 && bpcSrcY < 100.0 && bpcDstY >= 0.0 && bpcDstY < 100.0))
        return false;
    c = (1.0 - bpcDstY / 100.0) / (1.0 - bpcSrcY / 100.0);
    return c > 0.0;
}

double tCM_ColorMatch::blackPointCompensationScaleFactor() const {
    double c = 0.0;
    return compensationFactor(c) ? c : -1.0;
}

bool tCM_ColorMatch::applyBlackPointCompensation(XYZColor* values, int n) const {
    return applyBlackPointCompensation(values, values, n);
}

bool tCM_ColorMatch::applyBlackPointCompensation(const XYZColor* in, XYZColor* out, int n) const {
    double c = 0.0;
    if (!in || !out || n < 1 || !compensationFactor(c))
        return false;
    const double k = 1.0 - c;
    for (int i = 0; i < n; ++i)
        out[i] = {c * in[i].X + k * cWhite.X, c * in[i].Y + k * cWhite.Y, c * in[i].Z + k * cWhite.Z};
    return true;
}

bool tCM_ColorMatch::applyBlackPointCompensation(tCM_ColorImageIF& image) const {
    double c = 0.0;
    if (!compensationFactor(c) || image.colorSpace() != CS::cs_XYZ || !image.isWordEntry() || image.channels() < 3)
        return false;
    const double white[3] = {cWhite.X, cWhite.Y, cWhite.Z};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                auto* p = static_cast<unsigned char*>(image.data(y, x, ch));
                std::uint16_t v;
                std::memcpy(&v, p, sizeof v);
                double r = std::floor(((1.0 - c) * white[ch] + (v / 327.68) * c) * 327.68 + 0.5);
                r = r < 0.0 ? 0.0 : (r > 65535.0 ? 65535.0 : r);
                v = static_cast<std::uint16_t>(r);
                std::memcpy(p, &v, sizeof v);
            }
        }
    }
    return true;
}

// --- colour values ---

bool tCM_ColorMatch::matchColors(rgbColor* values, int n) const {
    return matchColors(values, values, n);
}

bool tCM_ColorMatch::matchColors(const rgbColor* in, rgbColor* out, int n) const {
    if (!ready(CS::cs_RGB, CS::cs_RGB, in, out, n))
        return false;
    if (matchWorld)
        return matchWorld->matchColors(in, out, n);
    auto tmp = xyzArray(n);
    return tmp && toXYZWorld->matchColors(in, tmp.get(), n) && applyBlackPointCompensation(tmp.get(), n) &&
           fromXYZWorld->matchColors(tmp.get(), out, n);
}

bool tCM_ColorMatch::matchColors(const rgbColor* in, XYZColor* out, int n, bool nativeWhite,
                                 bool absoluteLuminance) const {
    if (!ready(CS::cs_RGB, CS::cs_XYZ, in, out, n))
        return false;
    if (!matchWorld)
        return toXYZWorld->matchColors(in, out, n) && applyBlackPointCompensation(out, n);
    if (!matchWorld->matchColors(in, out, n))
        return false;
    for (int i = 0; i < n; ++i) {
        if (nativeWhite)
            multiply(srcChadInverse, out[i]);
        if (absoluteLuminance && srcLumi.Y > 0.0)
            out[i] = {out[i].X * srcLumi.Y, out[i].Y * srcLumi.Y, out[i].Z * srcLumi.Y};
    }
    return true;
}

bool tCM_ColorMatch::matchColors(const XYZColor* in, rgbColor* out, int n, bool nativeWhite,
                                 bool absoluteLuminance) const {
    if (!ready(CS::cs_XYZ, CS::cs_RGB, in, out, n))
        return false;
    if (matchWorld && !nativeWhite && !absoluteLuminance)
        return matchWorld->matchColors(in, out, n);
    auto tmp = xyzArray(n);
    if (!tmp)
        return false;
    if (!matchWorld)
        return applyBlackPointCompensation(in, tmp.get(), n) && fromXYZWorld->matchColors(tmp.get(), out, n);
    for (int i = 0; i < n; ++i) {
        tmp[i] = in[i];
        if (absoluteLuminance && dstLumi.Y > 0.0) {
            const double k = 1.0 / dstLumi.Y;
            tmp[i] = {tmp[i].X * k, tmp[i].Y * k, tmp[i].Z * k};
        }
        if (nativeWhite)
            multiply(dstChad, tmp[i]);
    }
    return matchWorld->matchColors(tmp.get(), out, n);
}

template <typename In>
bool tCM_ColorMatch::matchToLab(const In* in, LabColor* out, int n, CS::eColorSpace inSpace) const {
    if (!ready(inSpace, CS::cs_Lab, in, out, n))
        return false;
    if (matchWorld)
        return matchWorld->matchColors(in, out, n);
    auto tmp = xyzArray(n);
    if (!tmp || !toXYZWorld->matchColors(in, tmp.get(), n) || !applyBlackPointCompensation(tmp.get(), n))
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = tmp[i].toLab(cWhite);
    return true;
}

template <typename Out>
bool tCM_ColorMatch::matchFromLab(const LabColor* in, Out* out, int n, CS::eColorSpace outSpace) const {
    if (!ready(CS::cs_Lab, outSpace, in, out, n))
        return false;
    if (matchWorld)
        return matchWorld->matchColors(in, out, n);
    auto tmp = xyzArray(n);
    if (!tmp)
        return false;
    for (int i = 0; i < n; ++i)
        tmp[i] = in[i].toXYZ(cWhite);
    return applyBlackPointCompensation(tmp.get(), n) && fromXYZWorld->matchColors(tmp.get(), out, n);
}

bool tCM_ColorMatch::matchColors(const rgbColor* in, LabColor* out, int n) const {
    return matchToLab(in, out, n, CS::cs_RGB);
}

bool tCM_ColorMatch::matchColors(const cmykColor* in, LabColor* out, int n) const {
    return matchToLab(in, out, n, CS::cs_CMYK);
}

bool tCM_ColorMatch::matchColors(const LabColor* in, rgbColor* out, int n) const {
    return matchFromLab(in, out, n, CS::cs_RGB);
}

bool tCM_ColorMatch::matchColors(const LabColor* in, cmykColor* out, int n) const {
    return matchFromLab(in, out, n, CS::cs_CMYK);
}

// --- images ---

bool tCM_ColorMatch::matchImage(const QImage& src, QImage& dst) const {
    // The destination first: taking it writable detaches it, and when src is the same object the
    // source wrapper then sees the detached pixels too.
    std::unique_ptr<tCM_ColorImageIF> out(tCM_ColorImageIF::createColorImage(dst, CS::cs_RGB));
    std::unique_ptr<tCM_ColorImageIF> in(tCM_ColorImageIF::createColorImage(src, CS::cs_RGB));
    if (!in || !out)
        return false;
    return matchImage(*in, *out, nullptr);
}

bool tCM_ColorMatch::matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double* cameraNeutral) const {
    if (src.width() != dst.width() || src.height() != dst.height() || src.colorSpace() != srcSpace ||
        dst.colorSpace() != dstSpace)
        return false;
    if (!matchWorld && (!toXYZWorld || !fromXYZWorld))
        updateMatchWorld();
    if (matchWorld) {
        // A camera profile first renders the image to 16-bit XYZ through its own interface; the
        // world then converts that XYZ image onward.
        if (xyzProfile && srcProfile && srcProfile->isDCP()) {
            const auto* camera = dynamic_cast<const tCM_ColorProfileDCPIF*>(srcProfile);
            if (!camera)
                return false;
            std::unique_ptr<tCM_ColorImageIF> tmp = xyzImage(src.width(), src.height());
            return tmp && camera->matchImage(src, *tmp, cameraNeutral) && matchWorld->matchImage(*tmp, dst);
        }
        return matchWorld->matchImage(src, dst);
    }
    if (!toXYZWorld || !fromXYZWorld)
        return false;
    std::unique_ptr<tCM_ColorImageIF> tmp = xyzImage(src.width(), src.height());
    return tmp && toXYZWorld->matchImage(src, *tmp) && applyBlackPointCompensation(*tmp) &&
           fromXYZWorld->matchImage(*tmp, dst);
}

// --- settings ---

bool tCM_ColorMatch::replaceProfile(bool input, tCM_ColorProfileIF* fresh) {
    if (!fresh)
        return false;
    tCM_ColorProfileIF*& slot = input ? srcProfile : dstProfile;
    delete slot;
    slot = fresh;
    (input ? srcSpace : dstSpace) = fresh->dataColorSpace();
    invalidateMatchWorld();
    return true;
}

bool tCM_ColorMatch::setInputProfile(const QString& path) {
    return replaceProfile(true, CS::createProfile(path, false));
}

bool tCM_ColorMatch::setInputProfile(const tCM_ColorProfileIF& profile) {
    return replaceProfile(true, CS::createProfile(profile));
}

bool tCM_ColorMatch::setOutputProfile(const QString& path) {
    return replaceProfile(false, CS::createProfile(path, false));
}

bool tCM_ColorMatch::setOutputProfile(const tCM_ColorProfileIF& profile) {
    return replaceProfile(false, CS::createProfile(profile));
}

void tCM_ColorMatch::setRenderingIntent(eRenderingIntent newIntent) {
    intent = newIntent;
    invalidateMatchWorld();
}

double tCM_ColorMatch::temperature() const {
    return srcProfile ? srcProfile->temperature() : 0.0;
}

void tCM_ColorMatch::setTemperature(double kelvin) {
    if (srcProfile)
        srcProfile->setTemperature(kelvin);
    invalidateMatchWorld();
}

bool tCM_ColorMatch::isD65_10degree() const {
    return srcProfile && srcProfile->isD65_10degree();
}

void tCM_ColorMatch::setD65_10degree(bool on) {
    if (srcProfile)
        srcProfile->setD65_10degree(on);
}

bool tCM_ColorMatch::getInputXYZTag(eTagID tag, xyzColor& xyz) const {
    return srcProfile && srcProfile->getXYZTag(tag, xyz, nullptr);
}

bool tCM_ColorMatch::setInputXYZTag(eTagID tag, const xyzColor& xyz) {
    const bool ok = srcProfile && srcProfile->setXYZTag(tag, xyz, nullptr);
    invalidateMatchWorld();
    return ok;
}

bool tCM_ColorMatch::getOutputXYZTag(eTagID tag, xyzColor& xyz) const {
    return dstProfile && dstProfile->getXYZTag(tag, xyz, nullptr);
}

bool tCM_ColorMatch::setOutputXYZTag(eTagID tag, const xyzColor& xyz) {
    const bool ok = dstProfile && dstProfile->setXYZTag(tag, xyz, nullptr);
    invalidateMatchWorld();
    return ok;
}
