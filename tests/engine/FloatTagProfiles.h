#pragma once

#include <lcms2.h>

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <initializer_list>
#include <utility>

// Float tags (multiProcessElement, 'mpet') written byte by byte, sound or crafted, for the tests, the measuring
// program and the fuzzers' seeds; and profiles that carry them. Every number is big-endian, as the format has it.
namespace FloatTagProfiles {

inline QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray f32(float v) {
    quint32 bits;
    std::memcpy(&bits, &v, 4);
    return be32(bits);
}

// A formula segment of type 0: y = (a x + b)^gamma + c.
inline QByteArray formulaSegment(float gamma = 1.0f, float a = 1.0f, float b = 0.0f, float c = 0.0f) {
    return QByteArray("parf", 4) + be32(0) + be16(0) + be16(0) + f32(gamma) + f32(a) + f32(b) + f32(c);
}

// A sampled segment declaring `declared` points and holding `stored` of them (a ramp from 0 to 1).
inline QByteArray sampledSegment(quint32 declared, quint32 stored) {
    QByteArray s = QByteArray("samf", 4) + be32(0) + be32(declared);
    for (quint32 i = 0; i < stored; ++i)
        s += f32(stored > 1 ? float(i + 1) / float(stored) : 1.0f);
    return s;
}

// A segmented curve of the given segments, the break points between them given.
inline QByteArray segmentedCurve(const QList<float>& breaks, const QList<QByteArray>& segments) {
    QByteArray c = QByteArray("curf", 4) + be32(0) + be16(quint16(segments.size())) + be16(0);
    for (float b : breaks)
        c += f32(b);
    for (const QByteArray& s : segments)
        c += s;
    return c;
}

// The usual shape: a formula below 0, `middle` from 0 to 1, a formula above 1.
inline QByteArray threeSegmentCurve(const QByteArray& middle) {
    return segmentedCurve({0.0f, 1.0f}, {formulaSegment(1.0f, 0.0f, 0.0f, 0.0f), middle, formulaSegment()});
}

// An element table (of an 'mpet' tag or a curve set): each of `at` names one of `parts` (an index), the parts
// following the table one after the other. Offsets are from the start of what holds the table, `head` bytes.
inline QByteArray withPositionTable(QByteArray head, const QList<QByteArray>& parts, const QList<int>& at) {
    const qsizetype tableEnd = head.size() + 8 * at.size();
    QList<qsizetype> offsets;
    qsizetype next = tableEnd;
    for (const QByteArray& p : parts) {
        offsets.append(next);
        next += p.size();
    }
    for (int i : at)
        head += be32(quint32(offsets[i])) + be32(quint32(parts[i].size()));
    for (const QByteArray& p : parts)
        head += p;
    return head;
}

// A curve set of one curve a channel; `at` names which curve each channel takes (all the first when empty).
inline QByteArray curveSet(int channels, const QList<QByteArray>& curves, QList<int> at = {}) {
    if (at.isEmpty())
        for (int c = 0; c < channels; ++c)
            at.append(curves.size() == 1 ? 0 : c);
    return withPositionTable(QByteArray("cvst", 4) + be32(0) + be16(quint16(channels)) + be16(quint16(channels)),
                             curves, at);
}

inline QByteArray matrixElement(int inputs, int outputs, const QList<float>& values) {
    QByteArray m = QByteArray("matf", 4) + be32(0) + be16(quint16(inputs)) + be16(quint16(outputs));
    for (float v : values)
        m += f32(v);
    return m;
}

// A colour lookup table of the grid given, holding `stored` of the entries it declares.
inline QByteArray tableElement(int outputs, const QList<int>& grid, qint64 stored) {
    QByteArray t = QByteArray("clut", 4) + be32(0) + be16(quint16(grid.size())) + be16(quint16(outputs));
    QByteArray points(16, '\0');
    for (int i = 0; i < grid.size(); ++i)
        points[i] = char(grid[i]);
    t += points;
    for (qint64 i = 0; i < stored; ++i)
        t += f32(float(i % 97) / 96.0f);
    return t;
}

// An 'mpet' tag of the elements given; `at` names them in the order they apply (each once when empty).
inline QByteArray floatTag(int inputs, int outputs, const QList<QByteArray>& elements, QList<int> at = {}) {
    if (at.isEmpty())
        for (int i = 0; i < elements.size(); ++i)
            at.append(i);
    return withPositionTable(QByteArray("mpet", 4) + be32(0) + be16(quint16(inputs)) + be16(quint16(outputs)) +
                                 be32(quint32(at.size())),
                             elements, at);
}

// Linear sRGB to XYZ (D50), the matrix of LittleCMS's own sRGB profile, row by row.
inline QList<float> linearSrgbToXyz() {
    return {0.4360747f, 0.3850649f, 0.1430804f, 0.2225045f, 0.7168786f, 0.0606169f,
            0.0139322f, 0.0971045f, 0.7141733f, 0,          0,          0};
}

// LittleCMS's sRGB profile, version 4, with the raw tags given added (or replacing its own).
inline QByteArray srgbWithTags(std::initializer_list<std::pair<const char*, QByteArray>> tags) {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(h, 4.3);
    for (const auto& [sig, data] : tags) {
        const auto s = cmsTagSignature(qFromBigEndian<quint32>(sig));
        cmsWriteTag(h, s, nullptr);
        cmsWriteRawTag(h, s, data.constData(), cmsUInt32Number(data.size()));
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsCloseProfile(h);
    return out;
}

// LittleCMS's sRGB profile, version 4, with `toPcs` as the float tag of every intent from the device (D2B0 to D2B3,
// one tag the others link to) and `fromPcs` as that of every intent to it (B2D0 to B2D3); LittleCMS reads the float
// tag of the intent asked for, and none of another intent.
inline QByteArray srgbWithFloatTags(const QByteArray& toPcs, const QByteArray& fromPcs) {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(h, 4.3);
    const cmsTagSignature to[] = {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag};
    const cmsTagSignature from[] = {cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};
    for (const auto& [tags, data] : {std::pair{to, toPcs}, std::pair{from, fromPcs}}) {
        if (data.isEmpty())
            continue;
        cmsWriteRawTag(h, tags[0], data.constData(), cmsUInt32Number(data.size()));
        for (int i = 1; i < 4; ++i)
            cmsLinkTag(h, tags[i], tags[0]);
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsCloseProfile(h);
    return out;
}

// The inverse of a 3 x 3 matrix given row by row.
inline QList<double> inverse3(const QList<double>& f) {
    const double det =
        f[0] * (f[4] * f[8] - f[5] * f[7]) - f[1] * (f[3] * f[8] - f[5] * f[6]) + f[2] * (f[3] * f[7] - f[4] * f[6]);
    const double adjugate[9] = {f[4] * f[8] - f[5] * f[7], f[2] * f[7] - f[1] * f[8], f[1] * f[5] - f[2] * f[4],
                                f[5] * f[6] - f[3] * f[8], f[0] * f[8] - f[2] * f[6], f[2] * f[3] - f[0] * f[5],
                                f[3] * f[7] - f[4] * f[6], f[1] * f[6] - f[0] * f[7], f[0] * f[4] - f[1] * f[3]};
    QList<double> out;
    for (double a : adjugate)
        out.append(a / det);
    return out;
}

inline QList<double> linearSrgbMatrix() {
    const QList<float> m = linearSrgbToXyz();
    return QList<double>(m.begin(), m.begin() + 9);
}

// The float tag of a linear-light sRGB: straight curves (a sampled segment of `points` between 0 and 1) and the
// sRGB matrix. Mid grey 0.5 through it is linear 0.5, where the profile's own tone curves read it as 0.214.
inline QByteArray linearSrgbFloatTag(quint32 points = 256) {
    return floatTag(
        3, 3,
        {curveSet(3, {threeSegmentCurve(sampledSegment(points, points))}), matrixElement(3, 3, linearSrgbToXyz())});
}

// The way back: the inverse matrix, then the straight curves.
inline QByteArray linearSrgbFromPcsFloatTag() {
    QList<float> m;
    for (double v : inverse3(linearSrgbMatrix()))
        m.append(float(v));
    m << 0 << 0 << 0;
    return floatTag(3, 3, {matrixElement(3, 3, m), curveSet(3, {threeSegmentCurve(sampledSegment(256, 256))})});
}

// The same written by LittleCMS itself: its own writer's layout of a float tag (segmented curves of three segments,
// the middle one sampled, then the matrix), for both directions and every intent.
inline QByteArray lcmsLinearSrgbWithFloatTags() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(h, 4.3);
    float ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = float(i) / 255.0f;
    cmsToneCurve* straight = cmsBuildTabulatedToneCurveFloat(nullptr, 256, ramp);
    cmsToneCurve* curves[3] = {straight, straight, straight};
    const QList<double> m = linearSrgbMatrix();
    const QList<double> back = inverse3(m);
    double forward[9], inverse[9];
    for (int i = 0; i < 9; ++i) {
        forward[i] = m[i];
        inverse[i] = back[i];
    }
    cmsPipeline* toPcs = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, forward, nullptr));
    cmsPipeline* fromPcs = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(fromPcs, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, inverse, nullptr));
    cmsPipelineInsertStage(fromPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    for (cmsTagSignature sig : {cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag})
        cmsWriteTag(h, sig, toPcs);
    for (cmsTagSignature sig : {cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag})
        cmsWriteTag(h, sig, fromPcs);
    cmsPipelineFree(toPcs);
    cmsPipelineFree(fromPcs);
    cmsFreeToneCurve(straight);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(h, out.data(), &size);
    cmsCloseProfile(h);
    return out;
}

// The crafted float tags the limits are about.
// A curve whose sampled segment declares 2^27 - 1 points and holds four: LittleCMS keeps one point more, and
// cleared 512 MB (the most it allocates at once) for it.
inline QByteArray hugeSampledSegmentTag() {
    return floatTag(
        3, 3,
        {curveSet(3, {threeSegmentCurve(sampledSegment((1u << 27) - 1, 4))}), matrixElement(3, 3, linearSrgbToXyz())});
}

// A curve of `segments` formula segments, named by every channel (LittleCMS walks them all for each value).
inline QByteArray manySegmentTag(int segments) {
    QList<float> breaks;
    QList<QByteArray> parts;
    for (int i = 0; i < segments; ++i) {
        if (i > 0)
            breaks.append(float(i) / float(segments));
        parts.append(formulaSegment());
    }
    return floatTag(3, 3, {curveSet(3, {segmentedCurve(breaks, parts)}), matrixElement(3, 3, linearSrgbToXyz())});
}

// A colour lookup table of 255^3 grid points without one entry of data.
inline QByteArray emptyHugeTableTag() {
    return floatTag(3, 3, {tableElement(3, {255, 255, 255}, 0)});
}

} // namespace FloatTagProfiles
