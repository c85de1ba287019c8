#pragma once

#include <lcms2.h>

#include <QByteArray>

// A printer profile with coarse tables, as small printer profiles are made: its device-to-Lab tables hold 5 × 5 × 5
// × 5 points behind strongly bent input curves, its Lab-to-device tables 9 × 9 × 9 points, all sampled from a real
// printer profile (each intent from the same intent of the reference). Written as a version 2 profile with 16-bit
// tables ('mft2'), the form of most such profiles.
namespace CoarseCmykProfile {

struct Cargo {
    cmsHTRANSFORM transform;
    const cmsToneCurve* inverse; // device value of an input-curve value (device-to-Lab tables only)
};

inline int sampleDeviceToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const Cargo*>(cargo);
    cmsUInt16Number device[4];
    for (int i = 0; i < 4; ++i)
        device[i] = cmsEvalToneCurve16(c->inverse, in[i]);
    cmsDoTransform(c->transform, device, out, 1);
    return TRUE;
}

inline int sampleLabToDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsDoTransform(static_cast<const Cargo*>(cargo)->transform, in, out, 1);
    return TRUE;
}

inline QByteArray bytes(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size))
        return QByteArray();
    QByteArray out(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(h, out.data(), &size))
        return QByteArray();
    return out;
}

// The profile's bytes, sampled from the CMYK printer profile at referencePath; empty when that cannot be read.
inline QByteArray make(const char* referencePath, int deviceGrid = 5, int labGrid = 9, double curveGamma = 0.45) {
    cmsHPROFILE reference = cmsOpenProfileFromFile(referencePath, "r");
    if (!reference)
        return QByteArray();
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, curveGamma);
    cmsToneCurve* inverse = cmsReverseToneCurve(curve);
    cmsToneCurve* curves[4] = {curve, curve, curve, curve};
    const cmsTagSignature toLab[3] = {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag};
    const cmsTagSignature toDevice[3] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
    const cmsUInt32Number intents[3] = {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION};
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        cmsHTRANSFORM forward = cmsCreateTransform(reference, TYPE_CMYK_16, lab, TYPE_LabV2_16, intents[i], flags);
        cmsHTRANSFORM backward = cmsCreateTransform(lab, TYPE_LabV2_16, reference, TYPE_CMYK_16, intents[i], flags);
        cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
        cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
        cmsStage* a2bTable = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(deviceGrid), 4, 3, nullptr);
        cmsStage* b2aTable = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(labGrid), 3, 4, nullptr);
        Cargo a2bCargo{forward, inverse};
        Cargo b2aCargo{backward, nullptr};
        ok = forward && backward && a2b && b2a && a2bTable && b2aTable &&
             cmsStageSampleCLut16bit(a2bTable, sampleDeviceToLab, &a2bCargo, 0) &&
             cmsStageSampleCLut16bit(b2aTable, sampleLabToDevice, &b2aCargo, 0) &&
             cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, curves)) &&
             cmsPipelineInsertStage(a2b, cmsAT_END, a2bTable) &&
             cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
             cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr)) &&
             cmsPipelineInsertStage(b2a, cmsAT_END, b2aTable) &&
             cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr)) &&
             cmsWriteTag(h, toLab[i], a2b) && cmsWriteTag(h, toDevice[i], b2a);
        if (!ok) {
            // The tables not yet inserted are still ours.
            if (a2bTable && (!a2b || cmsPipelineStageCount(a2b) < 2))
                cmsStageFree(a2bTable);
            if (b2aTable && (!b2a || cmsPipelineStageCount(b2a) < 2))
                cmsStageFree(b2aTable);
        }
        if (a2b)
            cmsPipelineFree(a2b);
        if (b2a)
            cmsPipelineFree(b2a);
        if (forward)
            cmsDeleteTransform(forward);
        if (backward)
            cmsDeleteTransform(backward);
    }
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, cmsSigMediaWhitePointTag));
    ok = ok && cmsWriteTag(h, cmsSigMediaWhitePointTag, white ? white : cmsD50_XYZ());
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Coarse CMYK test profile");
    ok = ok && cmsWriteTag(h, cmsSigProfileDescriptionTag, text) && cmsWriteTag(h, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    cmsFreeToneCurve(curve);
    cmsFreeToneCurve(inverse);
    cmsCloseProfile(lab);
    cmsCloseProfile(reference);
    const QByteArray out = ok ? bytes(h) : QByteArray();
    cmsCloseProfile(h);
    return out;
}

} // namespace CoarseCmykProfile
