/*
 * Decides how a colour profile is built from a path, raw bytes, a built-in resource or another
 * profile, and translates between colour spaces and channel counts. The create calls and
 * setDescription first turn camera profiles aside to local helpers that fail, then hand the rest
 * to tCM_ColorProfile. Callers must therefore be ready for null or false. The channel functions
 * work from fixed tables and touch no profile.
 */
#include "tCM_ColorProfileIF.h"

#include "tCM_ColorProfile.h"
#include "tCM_ColorResource.h"

namespace {
// Only the first four bytes count, so an empty or shorter array is not taken for a camera profile.
bool isCameraProfileBytes(const QByteArray& bytes) {
    return bytes.startsWith("IIRC") || bytes.startsWith("MMRC");
}

// DNG camera profiles are not readable yet: every camera-profile road reports failure.
tCM_ColorProfileIF* cameraProfileFromPath(const QString&) {
    return nullptr;
}
tCM_ColorProfileIF* cameraProfileFromBytes(const QByteArray&) {
    return nullptr;
}
tCM_ColorProfileIF* cameraProfileCopy(const tCM_ColorProfileIF&) {
    return nullptr;
}
// The bytes stay unchanged when this fails.
bool cameraProfileSetDescription(QByteArray&, const QString&) {
    return false;
}
} // namespace

tCM_ColorProfileIF* tCM_ColorProfileIF::createProfile(const QString& path, bool rewriteAsV43) {
    // Tested before the suffix, so a path inside the resource folder is loaded from its resource
    // buffer whatever its ending. rewriteAsV43 has no effect on this route.
    if (path.startsWith(tCM_ColorResource::folder(), Qt::CaseSensitive))
        return tCM_ColorProfile::createProfile(tCM_ColorResource::ICCProfileBuffer(path));
    // The case must match: a name ending in ".DCP" goes on to the ICC route below.
    if (path.endsWith(QLatin1String(".dcp"), Qt::CaseSensitive))
        return cameraProfileFromPath(path);
    return tCM_ColorProfile::createProfile(path, rewriteAsV43);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createProfile(const QByteArray& bytes) {
    if (isCameraProfileBytes(bytes))
        return cameraProfileFromBytes(bytes);
    return tCM_ColorProfile::createProfile(bytes);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createProfile(tCM_ColorResourceIF::eICCProfile profile) {
    return tCM_ColorProfile::createProfile(profile);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createProfile(const tCM_ColorProfileIF& other) {
    // An existing profile is asked for its kind through isDCP, as there are no leading bytes to
    // test here.
    if (other.isDCP())
        return cameraProfileCopy(other);
    return tCM_ColorProfile::createProfile(other);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createXYZProfile() {
    // The enum argument selects the resource overload, as it does in the other fixed-profile
    // creators below.
    return createProfile(tCM_ColorResourceIF::icc_GenericXYZ);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createLabProfile() {
    return createProfile(tCM_ColorResourceIF::icc_GenericLab);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createAdobeRGBProfile() {
    return createProfile(tCM_ColorResourceIF::icc_AdobeRGB1998);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createTelvaRGBProfile() {
    return createProfile(tCM_ColorResourceIF::icc_TelvaRGB);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createSRGBProfile() {
    return createProfile(tCM_ColorResourceIF::icc_sRGB);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createDCIP3Profile() {
    return createProfile(tCM_ColorResourceIF::icc_P3DCI);
}

bool tCM_ColorProfileIF::isLutType(QByteArray& bytes) {
    return tCM_ColorProfile::isLutType(bytes);
}

bool tCM_ColorProfileIF::dataA2BxCurve(QByteArray& bytes, eTagID tag, int* channels, int* entries, int* bits,
                                       bool* flag, void** curve1, void** curve2, void** curve3) {
    return tCM_ColorProfile::dataA2BxCurve(bytes, tag, channels, entries, bits, flag, curve1, curve2, curve3);
}

bool tCM_ColorProfileIF::setDescription(QByteArray& bytes, const QString& text) {
    if (isCameraProfileBytes(bytes))
        return cameraProfileSetDescription(bytes, text);
    return tCM_ColorProfile::setDescription(bytes, text);
}

// None of the output arguments is written, so callers must not read them after the false result.
bool tCM_ColorProfileIF::dataDCPCurve(QByteArray&, int*, int*, int*, bool*, void**, void**, void**) {
    return false;
}

// Gives the number of channels of a space, or 0 for one without a case, cs_None included. The nCLR
// and MCHn names of the same size share a count, and the letters go on like hexadecimal digits,
// from cs_ACLR for 10 to cs_FCLR for 15.
int tCM_ColorProfileIF::colorChannelsFromSpace(eColorSpace space) {
    switch (space) {
    case cs_GRAY:
        return 1;
    case cs_RGB:
    case cs_Lab:
    case cs_XYZ:
    case cs_CMY:
        return 3;
    case cs_CMYK:
    case cs_4CLR:
        return 4;
    case cs_5CLR:
    case cs_MCH5:
        return 5;
    case cs_6CLR:
    case cs_MCH6:
        return 6;
    case cs_7CLR:
    case cs_MCH7:
        return 7;
    case cs_8CLR:
    case cs_MCH8:
        return 8;
    case cs_9CLR:
        return 9;
    case cs_ACLR:
        return 10;
    case cs_BCLR:
        return 11;
    case cs_CCLR:
        return 12;
    case cs_DCLR:
        return 13;
    case cs_ECLR:
        return 14;
    case cs_FCLR:
        return 15;
    default:
        return 0;
    }
}

namespace {
// cs_5CLR ... cs_FCLR for 5 ... 15 colorants.
tCM_ColorProfileIF::eColorSpace nCLR(int n) {
    static const tCM_ColorProfileIF::eColorSpace spaces[] = {
        tCM_ColorProfileIF::cs_5CLR, tCM_ColorProfileIF::cs_6CLR, tCM_ColorProfileIF::cs_7CLR,
        tCM_ColorProfileIF::cs_8CLR, tCM_ColorProfileIF::cs_9CLR, tCM_ColorProfileIF::cs_ACLR,
        tCM_ColorProfileIF::cs_BCLR, tCM_ColorProfileIF::cs_CCLR, tCM_ColorProfileIF::cs_DCLR,
        tCM_ColorProfileIF::cs_ECLR, tCM_ColorProfileIF::cs_FCLR};
    // n must lie within 5 to 15, which both callers check first, as anything else would index
    // outside the table. For example, 5 reads entry 0, 10 reads entry 5, cs_ACLR, and 15 reads
    // entry 10, the last.
    return spaces[n - 5];
}
} // namespace

// Answers only where one space can stand for the count. Three channels could be RGB, Lab, XYZ or
// CMY, and four could be CMYK or 4CLR, so both give cs_None. For 5 to 8 the nCLR name is chosen,
// so cs_MCH6 converted to a count and back becomes cs_6CLR.
tCM_ColorProfileIF::eColorSpace tCM_ColorProfileIF::colorSpaceFromChannels(int channels) {
    if (channels == 1)
        return cs_GRAY;
    if (channels >= 5 && channels <= 15)
        return nCLR(channels);
    return cs_None;
}

// Lists every candidate for the count, including the 3 and 4 channel cases that
// colorSpaceFromChannels leaves open.
tCM_ColorProfileIF::ColorSpaceSet tCM_ColorProfileIF::colorSpacesFromChannels(int channels) {
    switch (channels) {
    case 1:
        return {cs_GRAY};
    case 3:
        return {cs_XYZ, cs_Lab, cs_RGB, cs_CMY};
    case 4:
        return {cs_CMYK, cs_4CLR};
    case 5:
        return {cs_MCH5, cs_5CLR};
    case 6:
        return {cs_MCH6, cs_6CLR};
    case 7:
        return {cs_MCH7, cs_7CLR};
    case 8:
        return {cs_MCH8, cs_8CLR};
    default:
        if (channels >= 9 && channels <= 15)
            return {nCLR(channels)};
        // An unsupported count such as 0, 2 or 16 gives a set holding cs_None, not an empty set,
        // so callers must test for that member.
        return {cs_None};
    }
}

// Goes by the kind of space, not by the channel count: cs_4CLR is multichannel, while cs_CMYK,
// also with four channels, is not.
bool tCM_ColorProfileIF::isMultiChannelSpace(eColorSpace space) {
    switch (space) {
    case cs_4CLR:
    case cs_5CLR:
    case cs_6CLR:
    case cs_7CLR:
    case cs_8CLR:
    case cs_9CLR:
    case cs_ACLR:
    case cs_BCLR:
    case cs_CCLR:
    case cs_DCLR:
    case cs_ECLR:
    case cs_FCLR:
    case cs_MCH5:
    case cs_MCH6:
    case cs_MCH7:
    case cs_MCH8:
        return true;
    default:
        return false;
    }
}

void tCM_ColorProfileIF::setOpenModeReadOnly(bool readOnly) {
    tCM_ColorProfile::setOpenModeReadOnly(readOnly);
}
