// The colour match's self-checks: tables of converted colours next to values computed from the
// profiles' known colorants and tone curves, printed to the debug log.
#include "tCM_ColorMatch.h"

#include "tCM_ColorImageIF.h"

#include <QDebug>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Cm = tCM_ColorimetryIF;
using rgbColor = Cm::rgbColor;
using cmykColor = Cm::cmykColor;
using LabColor = Cm::LabColor;
using XYZColor = Cm::XYZColor;

// The D50 white on the Y = 1 scale. It is the reference white for the calculated Lab values, and
// must match the white that the colorant matrices below add up to.
constexpr Cm::xyzColor cD50{0.96422, 1.0, 0.82521};

// Rows are X, Y and Z; columns are the red, green and blue colorants. Each row sums to the white:
// 0.61 + 0.205 + 0.149 = 0.964 for X, 1.0 for Y and 0.825 for Z, so RGB (1, 1, 1) lands on D50 and
// gives a Lab near (100, 0, 0).
constexpr double cAdobeColorants[3][3] = {{0.61, 0.205, 0.149}, {0.311, 0.626, 0.063}, {0.019, 0.061, 0.745}};
// Same layout and practically the same white as the matrix above. It is used only in inverted
// form, to calculate the expected output RGB.
constexpr double cGenericColorants[3][3] = {{0.454, 0.353, 0.157}, {0.242, 0.674, 0.084}, {0.015, 0.091, 0.72}};

// The text goes in as an argument and not as the format, so a percent sign in a title can't be
// taken for a conversion.
void logLine(const QString& line) {
    qDebug("%s", line.toLatin1().constData());
}
void logBlank() {
    qDebug("%s", "");
}

// The format must hold exactly one conversion for a double; nothing checks this at run time.
QString f(const char* format, double v) {
    return QString::asprintf(format, v);
}
// Three blanks and then 6 + 1 + 6 + 1 + 6 = 20 characters, the width of the dashes in the table
// headers. Change the two together.
QString three(double a, double b, double c) {
    return QString::asprintf("   %6.2lf %6.2lf %6.2lf", a, b, c);
}
// a and b get seven places instead of six so that a value such as -128.00 still fits; the total is
// the 22 dashes of the Lab columns.
QString lab(const LabColor& v) {
    return QString::asprintf("   %6.2lf %7.2lf %7.2lf", v.L, v.a, v.b);
}
// Four fields of six and three blanks make the 27 dashes of the CMYK columns.
QString four(double a, double b, double c, double d) {
    return QString::asprintf("   %6.2lf %6.2lf %6.2lf %6.2lf", a, b, c, d);
}

// Turns a fraction into a 16-bit word, rounding to nearest: 0.5 gives floor(32767.5 + 0.5) =
// 32768. The clamp comes before the cast, because converting an out-of-range double to an integer
// type is undefined.
std::uint16_t word(double v) {
    double r = std::floor(v * 65535.0 + 0.5);
    return static_cast<std::uint16_t>(r < 0.0 ? 0.0 : (r > 65535.0 ? 65535.0 : r));
}

// Works on row 0 only and expects 16 bits per channel, as rowImage creates them. The copy through
// memcpy makes no demand on the alignment of the channel's address.
std::uint16_t readWord(const tCM_ColorImageIF& image, int x, int c) {
    std::uint16_t v;
    std::memcpy(&v, image.data(0, x, c), sizeof v);
    return v;
}

// Takes a fraction from 0 to 1; values outside are clipped by word and not wrapped.
void writeWord(tCM_ColorImageIF& image, int x, int c, double value) {
    const std::uint16_t v = word(value);
    std::memcpy(image.data(0, x, c), &v, sizeof v);
}

// Undoes the 16-bit Lab encoding: L spans the full word range, while a and b have 256 steps per
// unit around 32768. The word 33024 thus gives (33024 - 32768) / 256 = 1, and 0 gives -128.
LabColor labFromWords(const tCM_ColorImageIF& image, int x) {
    return {readWord(image, x, 0) / 65535.0 * 100.0, (readWord(image, x, 1) - 32768.0) / 256.0,
            (readWord(image, x, 2) - 32768.0) / 256.0};
}

// XYZ (Y = 1) of an RGB colour through a power-law tone curve and a colorant matrix.
Cm::xyzColor calculatedXYZ(const rgbColor& c, double gamma, const double (&m)[3][3]) {
    // The tone curve must come before the matrix, since colorants add up only in linear light.
    // With gamma 2.2 an input of 0.5 becomes about 0.218, so mid grey gets a Y near 21.8 on the
    // table's scale of 100.
    const double v[3] = {std::pow(c.r, gamma), std::pow(c.g, gamma), std::pow(c.b, gamma)};
    double r[3];
    Cm::mult(m, v, r);
    return {r[0], r[1], r[2]};
}

// Expects XYZ with Y = 1 for white, the same scale as cD50; the times-100 values shown in the
// tables would give wrong results here.
LabColor calculatedLab(const Cm::xyzColor& xyz) {
    LabColor out{};
    Cm::xyz2lab(xyz, out, cD50);
    return out;
}

// The way back from XYZ to device RGB: inverse colorants first, then the curve. The exponent is
// the reciprocal of the output gamma, because it encodes linear values.
rgbColor calculatedRGB(const Cm::xyzColor& xyz, double exponent, const double (&inverse)[3][3]) {
    const double v[3] = {xyz.X, xyz.Y, xyz.Z};
    double r[3];
    Cm::mult(inverse, v, r);
    // Colours outside the output gamut come out below 0 or above 1. They are clipped before the
    // power, as a negative base with a fractional exponent would yield NaN, which would then
    // spread into the error column.
    for (double& x : r)
        x = std::pow(x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x), exponent);
    return {r[0], r[1], r[2]};
}

// Euclidean distance on the 0 to 1 scale; rgbRow multiplies it by 255 so that the error reads in
// 8-bit levels.
double distance(const rgbColor& a, const rgbColor& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// The titles and dashes match the widths that three, lab and labRow print, so a change to one
// needs a change to the others.
void labHeader(const char* title) {
    logBlank();
    logLine(QString::fromLatin1(title));
    logBlank();
    logLine(QStringLiteral("Num        input RGB            calculated XYZ          calculated Lab            matched "
                           "Lab         deltaE"));
    logLine(QStringLiteral("---   --------------------   --------------------   ----------------------   "
                           "----------------------   ------"));
}

void rgbHeader(const char* title) {
    logBlank();
    logLine(QString::fromLatin1(title));
    logBlank();
    logLine(QStringLiteral("Num        input RGB            calculated RGB          matched RGB        errRGB"));
    logLine(QStringLiteral("---   --------------------   --------------------   --------------------   ------"));
}

// Prints one table row; i counts from 0 and is shown from 1. The calculated part depends only on
// the input, gamma and matrix, so it appears even when the match failed.
void labRow(long i, const rgbColor& in, double gamma, const double (&m)[3][3], bool ok, const LabColor& matched) {
    const Cm::xyzColor xyz = calculatedXYZ(in, gamma, m);
    const LabColor calc = calculatedLab(xyz);
    QString line = QString::asprintf("%2ld:", i + 1) + three(in.r * 255, in.g * 255, in.b * 255) +
                   three(xyz.X * 100, xyz.Y * 100, xyz.Z * 100) + lab(calc);
    // After a failure matched holds no result, so the last two columns stay blank instead of
    // showing a false deltaE.
    if (ok)
        line += lab(matched) + f("   %6.2lf", Cm::deltaE76(calc, matched));
    logLine(line);
}

// The calculation runs through both models in turn: source curve and colorants to XYZ, then
// inverse output colorants and curve to RGB. Clipping in calculatedRGB means that the expected
// values for out-of-gamut colours are plain channel clips.
void rgbRow(long i, const rgbColor& in, double gamma, const double (&m)[3][3], double exponent,
            const double (&inverse)[3][3], bool ok, const rgbColor& matched) {
    const rgbColor calc = calculatedRGB(calculatedXYZ(in, gamma, m), exponent, inverse);
    QString line = QString::asprintf("%2ld:", i + 1) + three(in.r * 255, in.g * 255, in.b * 255) +
                   three(calc.r * 255, calc.g * 255, calc.b * 255);
    if (ok)
        line +=
            three(matched.r * 255, matched.g * 255, matched.b * 255) + f("   %6.2lf", 255.0 * distance(calc, matched));
    logLine(line);
}

// Thirteen paper, solid, overprint and half-tone patches, then eleven steps of black alone, 24 in
// all. The ramp starts at 0, so row 14 repeats the bare paper of row 1.
std::vector<cmykColor> cmykSamples() {
    std::vector<cmykColor> v = {{0, 0, 0, 0},     {1, 0, 0, 0},     {0, 1, 0, 0},    {0, 0, 1, 0},   {0, 1, 1, 0},
                                {1, 0, 1, 0},     {1, 1, 0, 0},     {0.5, 0, 0, 0},  {0, 0.5, 0, 0}, {0, 0, 0.5, 0},
                                {0, 0.5, 0.5, 0}, {0.5, 0, 0.5, 0}, {0.5, 0.5, 0, 0}};
    // Dividing an integer avoids the drift of adding 0.1 repeatedly and makes the last step
    // exactly 1.0.
    for (int i = 0; i <= 10; ++i)
        v.push_back({0, 0, 0, i / 10.0});
    return v;
}

// The same pattern for RGB: 13 colours at full and half strength, then a grey ramp running from
// white down to black. Row 14 repeats the white of row 1.
std::vector<rgbColor> rgbSamples() {
    std::vector<rgbColor> v = {{1, 1, 1},     {1, 0, 0},     {0, 1, 0},    {0, 0, 1},   {0, 1, 1},
                               {1, 0, 1},     {1, 1, 0},     {0.5, 0, 0},  {0, 0.5, 0}, {0, 0, 0.5},
                               {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (int i = 10; i >= 0; --i)
        v.push_back({i / 10.0, i / 10.0, i / 10.0});
    return v;
}

// The caller owns the result. The cast is unchecked and holds only as long as the factory creates
// tCM_ColorMatch objects; it is needed because the tests take the concrete class. The one y value
// is used as black point for both sides, and a negative one asks for an estimate.
tCM_ColorMatch* makeMatch(const CS& src, const CS& dst, int intent, double y) {
    return static_cast<tCM_ColorMatch*>(
        tCM_ColorMatchIF::createColorMatch(src, dst, tCM_ColorWorldIF::eRenderingIntent(intent), y, y));
}

// A single row of n pixels with 16 bits per channel, the layout that readWord and writeWord rely
// on. The channel count must suit the colour space: 4 for CMYK, 3 for the others used here.
// Callers check for null before use.
std::unique_ptr<tCM_ColorImageIF> rowImage(int n, CS::eColorSpace space, int channels) {
    return std::unique_ptr<tCM_ColorImageIF>(tCM_ColorImageIF::createColorImage(n, 1, space, 16, channels, 0, false));
}

} // namespace

void tCM_ColorMatch::test() {
    // The output prediction runs from XYZ to RGB, so it needs the colorants inverted.
    double genericInverse[3][3];
    Cm::invert(cGenericColorants, genericInverse);
    std::unique_ptr<CS> adobe(CS::createAdobeRGBProfile());
    std::unique_ptr<CS> cmyk(CS::createProfile(CS::profileIsoCoatedCMYKPath(), false));
    std::unique_ptr<CS> labProfile(CS::createLabProfile());
    std::unique_ptr<CS> generic(CS::createProfile(CS::profileGenericRGBPath(), false));
    // Relative colorimetric has no black-point scaling between the profiles, so a curve and a
    // matrix are enough to predict the result.
    const int relative = tCM_ColorWorldIF::ri_RelativeColorimetric;

    // The CMYK profile is loaded from a path and can be missing; its table is then left out
    // without a message.
    if (cmyk && labProfile) {
        std::unique_ptr<tCM_ColorMatch> match(makeMatch(*cmyk, *labProfile, relative, -1.0));
        testMatchImageCMYK(*match, cmykSamples());
    }
    // The same colours go through the array and the image route, so that a difference between two
    // tables points to the route and not to the profiles.
    if (adobe && generic) {
        std::unique_ptr<tCM_ColorMatch> toLab(makeMatch(*adobe, *labProfile, relative, -1.0));
        std::unique_ptr<tCM_ColorMatch> toRGB(makeMatch(*adobe, *generic, relative, -1.0));
        const std::vector<rgbColor> colours = rgbSamples();
        testMatchColorsLab(*toLab, colours, 2.2, cAdobeColorants);
        testMatchImageLab(*toLab, colours, 2.2, cAdobeColorants);
        const double(&inverse)[3][3] = genericInverse;
        // 0.5556 is 1 / 1.8: calculatedRGB applies the exponent directly to linear values, so the
        // reciprocal of the gamma is passed, whereas the source's 2.2 is passed as it is.
        testMatchColorsRGB(*toRGB, colours, 2.2, cAdobeColorants, 0.5555555555555556, inverse);
        testMatchImageRGB(*toRGB, colours, 2.2, cAdobeColorants, 0.5555555555555556, inverse);
    }
}

void tCM_ColorMatch::testMatchColorsCMYK(const tCM_ColorMatch&, const std::vector<cmykColor>&) {}

// Shows matched values only: the function receives no curve or matrix from which Lab could be
// calculated for ink mixtures. The hex dumps let the raw words be checked against the decoded
// figures.
void tCM_ColorMatch::testMatchImageCMYK(const tCM_ColorMatch& match, const std::vector<cmykColor>& colours) {
    const int n = int(colours.size());
    std::unique_ptr<tCM_ColorImageIF> in = rowImage(n, CS::cs_CMYK, 4);
    std::unique_ptr<tCM_ColorImageIF> out = rowImage(n, CS::cs_Lab, 3);
    if (!in || !out)
        return;
    // Channel order is C, M, Y, K, with 1 for full ink stored as 65535.
    for (int i = 0; i < n; ++i) {
        writeWord(*in, i, 0, colours[i].c);
        writeWord(*in, i, 1, colours[i].m);
        writeWord(*in, i, 2, colours[i].y);
        writeWord(*in, i, 3, colours[i].k);
    }
    logBlank();
    logLine(QStringLiteral("*** tCM_ColorMatch::testMatchImageCMYK ***"));
    logBlank();
    dumpImage(QStringLiteral("hex before"), *in);
    // The result is kept and not acted on at once, so the dump and the table still appear after a
    // failure, the table then without its Lab column.
    const bool ok = match.matchImage(*in, *out, nullptr);
    dumpImage(QStringLiteral("hex after "), *out);
    logBlank();
    logLine(QStringLiteral("Num           input CMYK                 matched Lab      "));
    logLine(QStringLiteral("---   ---------------------------   ----------------------"));
    for (int i = 0; i < n; ++i) {
        const cmykColor& c = colours[i];
        // The percentages are shown on a 0 to 255 scale although the image holds 16-bit words. The
        // cast to long matches the %ld conversion.
        QString line = QString::asprintf("%2ld:", long(i + 1)) + four(c.c * 255, c.m * 255, c.y * 255, c.k * 255);
        if (ok)
            line += lab(labFromWords(*out, i));
        logLine(line);
    }
}

// Converts one colour per call, so a failure blanks its own row only. No integer encoding lies
// between the sample and the caller's doubles.
void tCM_ColorMatch::testMatchColorsLab(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours,
                                        double srcGamma, const double (&srcColorants)[3][3]) {
    labHeader("*** tCM_ColorMatch::testMatchColorsLab ***");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        LabColor matched{};
        const bool ok = match.matchColors(&colours[i], &matched, 1);
        labRow(long(i), colours[i], srcGamma, srcColorants, ok, matched);
    }
}

// Sends all samples through in one image call. The input is rounded to 16 bits, while the
// calculated columns use the unrounded sample, so tiny differences from the array table are to be
// expected.
void tCM_ColorMatch::testMatchImageLab(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours,
                                       double srcGamma, const double (&srcColorants)[3][3]) {
    labHeader("*** tCM_ColorMatch::testMatchImageLab ***");
    const int n = int(colours.size());
    std::unique_ptr<tCM_ColorImageIF> in = rowImage(n, CS::cs_RGB, 3);
    std::unique_ptr<tCM_ColorImageIF> out = rowImage(n, CS::cs_Lab, 3);
    if (!in || !out)
        return;
    for (int i = 0; i < n; ++i) {
        writeWord(*in, i, 0, colours[i].r);
        writeWord(*in, i, 1, colours[i].g);
        writeWord(*in, i, 2, colours[i].b);
    }
    const bool ok = match.matchImage(*in, *out, nullptr);
    // One flag covers the whole image. The output words are decoded only after success; otherwise
    // an empty Lab is passed, which labRow doesn't print.
    for (int i = 0; i < n; ++i)
        labRow(i, colours[i], srcGamma, srcColorants, ok, ok ? labFromWords(*out, i) : LabColor{});
}

// The RGB counterpart of the Lab array test: one call per colour, with the expected value
// calculated through both profiles' models.
void tCM_ColorMatch::testMatchColorsRGB(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours,
                                        double srcGamma, const double (&srcColorants)[3][3], double dstExponent,
                                        const double (&dstInverseColorants)[3][3]) {
    rgbHeader("*** tCM_ColorMatch::testMatchColorsRGB ***");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        rgbColor matched{};
        const bool ok = match.matchColors(&colours[i], &matched, 1);
        rgbRow(long(i), colours[i], srcGamma, srcColorants, dstExponent, dstInverseColorants, ok, matched);
    }
}

// Uses an 8-bit QImage and so covers the other image overload. Rounding shows in the error column:
// 0.5 is stored as 128, which is 0.502, while the calculation starts from exactly 0.5.
void tCM_ColorMatch::testMatchImageRGB(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours,
                                       double srcGamma, const double (&srcColorants)[3][3], double dstExponent,
                                       const double (&dstInverseColorants)[3][3]) {
    rgbHeader("*** tCM_ColorMatch::testMatchImageRGB ***");
    const int n = int(colours.size());
    QImage image(n, 1, QImage::Format_ARGB32);
    if (image.isNull())
        return;
    // Rounds to the nearest level, 1.0 giving 255. There is no clamp, so the colours passed in
    // must lie between 0 and 1.
    auto level = [](double v) { return int(std::floor(v * 255.0 + 0.5)); };
    for (int i = 0; i < n; ++i)
        image.setPixel(i, 0, qRgba(level(colours[i].r), level(colours[i].g), level(colours[i].b), 255));
    // Source and target are the same image, which tests the in-place route. The input pixels are
    // gone afterwards, so the rows below take the input from the colours vector.
    const bool ok = match.matchImage(image, image);
    for (int i = 0; i < n; ++i) {
        const QRgb p = image.pixel(i, 0);
        const rgbColor matched{qRed(p) / 255.0, qGreen(p) / 255.0, qBlue(p) / 255.0};
        rgbRow(i, colours[i], srcGamma, srcColorants, dstExponent, dstInverseColorants, ok, matched);
    }
}

// Sends a grey ramp from XYZ to sRGB, from there to CMYK with and without compensation, and both
// CMYK results back to XYZ. Comparing the two final Y columns shows what the compensation does to
// the dark steps.
void tCM_ColorMatch::testBlackPointCompensation() {
    logBlank();
    logLine(QStringLiteral("*** tCM_ColorMatch::testBlackPointCompensation ***"));
    std::unique_ptr<CS> xyz(CS::createXYZProfile());
    std::unique_ptr<CS> srgb(CS::createSRGBProfile());
    std::unique_ptr<CS> cmyk(CS::createProfile(CS::profileIsoCoatedCMYKPath(), false));
    if (!xyz || !srgb || !cmyk)
        return;
    const double autoY = c_blackPointComp_auto;
    std::unique_ptr<tCM_ColorMatch> toRGB(makeMatch(*xyz, *srgb, tCM_ColorWorldIF::ri_RelativeColorimetric, autoY));
    std::unique_ptr<tCM_ColorMatch> relative(makeMatch(*srgb, *cmyk, tCM_ColorWorldIF::ri_RelativeColorimetric, autoY));
    // Differs from the match before it in the intent alone, so any difference in the CMYK values
    // comes from the compensation.
    std::unique_ptr<tCM_ColorMatch> compensated(
        makeMatch(*srgb, *cmyk, tCM_ColorWorldIF::ri_RelativeColorimetricBPC, autoY));
    // The way back is plain relative colorimetric for both results. Compensating here as well
    // would rescale the very black level that the table is meant to show.
    std::unique_ptr<tCM_ColorMatch> toXYZ(makeMatch(*cmyk, *xyz, tCM_ColorWorldIF::ri_RelativeColorimetric, autoY));

    constexpr int n = 11;
    XYZColor in[n];
    // Zeroed, so the values are defined even if the conversion writes nothing.
    rgbColor rgb[n] = {};
    for (int i = 0; i < n; ++i) {
        // Runs from 1 down to 0 in eleven steps. Each entry is the D50 white times k on the Y =
        // 100 scale, so all are neutral: k = 0.5 gives (48.211, 50, 41.2605).
        const double k = 1.0 - i / 10.0;
        in[i] = {k * 96.422, k * 100.0, k * 82.521};
    }
    // Both flags are off: the ramp is relative to D50, not to the display's own white, and isn't
    // in absolute luminance.
    toRGB->matchColors(in, rgb, n, false, false);

    std::unique_ptr<tCM_ColorImageIF> rgbImage = rowImage(n, CS::cs_RGB, 3);
    std::unique_ptr<tCM_ColorImageIF> cmykRel = rowImage(n, CS::cs_CMYK, 4);
    std::unique_ptr<tCM_ColorImageIF> cmykBpc = rowImage(n, CS::cs_CMYK, 4);
    std::unique_ptr<tCM_ColorImageIF> xyzRel = rowImage(n, CS::cs_XYZ, 3);
    std::unique_ptr<tCM_ColorImageIF> xyzBpc = rowImage(n, CS::cs_XYZ, 3);
    if (!rgbImage || !cmykRel || !cmykBpc || !xyzRel || !xyzBpc)
        return;
    for (int i = 0; i < n; ++i) {
        writeWord(*rgbImage, i, 0, rgb[i].r);
        writeWord(*rgbImage, i, 1, rgb[i].g);
        writeWord(*rgbImage, i, 2, rgb[i].b);
    }
    // Order matters: the two CMYK images are outputs here and inputs of the two calls that follow.
    relative->matchImage(*rgbImage, *cmykRel, nullptr);
    compensated->matchImage(*rgbImage, *cmykBpc, nullptr);
    toXYZ->matchImage(*cmykRel, *xyzRel, nullptr);
    toXYZ->matchImage(*cmykBpc, *xyzBpc, nullptr);

    logBlank();
    logLine(QStringLiteral("Num    in Y           in RGB            out CMYK <--rel.colorim.--> out Y     out Y "
                           "<--with BlackPC--> out CMYK  "));
    logLine(QStringLiteral("---   ------   --------------------   ---------------------------   ------   ------   "
                           "---------------------------"));
    // Reads the words in C, M, Y, K order and brings them to the 0 to 255 scale of the RGB
    // columns.
    auto c4 = [](const tCM_ColorImageIF& img, int i) {
        return four(readWord(img, i, 0) / 65535.0 * 255, readWord(img, i, 1) / 65535.0 * 255,
                    readWord(img, i, 2) / 65535.0 * 255, readWord(img, i, 3) / 65535.0 * 255);
    };
    for (int i = 0; i < n; ++i) {
        // Channel 1 is Y, and in 16-bit XYZ 32768 stands for 100, hence the division by 327.68.
        // The compensated half is printed in reverse order, Y before CMYK, so that the two Y
        // values stand side by side.
        logLine(QString::asprintf("%2d:", i + 1) + f("   %6.2lf", in[i].Y) +
                three(rgb[i].r * 255, rgb[i].g * 255, rgb[i].b * 255) + c4(*cmykRel, i) +
                f("   %6.2lf", readWord(*xyzRel, i, 1) / 327.68) + f("   %6.2lf", readWord(*xyzBpc, i, 1) / 327.68) +
                c4(*cmykBpc, i));
    }
}

// --- hex dumps ---

void tCM_ColorMatch::dumpImage(const QString& title, const tCM_ColorImageIF& image) {
    // Takes the strides from the image itself, so the same dump works for whatever channel layout
    // it reports.
    dumpImage(title, static_cast<const unsigned char*>(image.data(0)), image.width(), image.height(),
              image.bitsPerChannel(), image.channels(), image.rowOffset(), image.columnOffset(), image.channelOffset());
}

// Only the row stride is passed on; the bytes per pixel are derived from it.
void tCM_ColorMatch::dumpImage(const QString& title, const QImage& image) {
    dumpImage(title, image.bits(), image.width(), image.height(), int(image.bytesPerLine()));
}

// Prints bytes in memory order, without grouping them into channels. Null data or an empty size
// prints nothing.
void tCM_ColorMatch::dumpImage(const QString& title, const unsigned char* bytes, int width, int height,
                               int bytesPerLine) {
    if (!bytes || width < 1 || height < 1)
        return;
    // For 24 pixels of 32 bits the stride is 96, giving 96 / 24 = 4 bytes per pixel.
    const int perPixel = bytesPerLine / width;
    const QByteArray name = title.toLatin1();
    for (int r = 0; r < height; ++r) {
        // Each row starts afresh from the stride, so bytes not printed in one row can't shift the
        // next. The cast makes the product 64-bit, as a large image could exceed an int.
        const unsigned char* p = bytes + (long long)bytesPerLine * r;
        QString line = QString::asprintf("%s(%d):", name.constData(), r);
        for (int x = 0; x < width; ++x) {
            line += QLatin1Char(' ');
            for (int b = 0; b < perPixel; ++b)
                line += QString::asprintf(" %02X", unsigned(*p++));
        }
        logLine(line);
    }
}

// Addresses each sample by three separate steps, counted in bytes because they are added to a byte
// pointer. Interleaved 16-bit RGB has a channel step of 2 and a column step of 6; a planar image
// has a column step of 2 and a large channel step.
void tCM_ColorMatch::dumpImage(const QString& title, const unsigned char* first, int width, int height,
                               int bitsPerChannel, int channels, long long rowStep, long long columnStep,
                               long long channelStep) {
    if (!first || channels < 1 || width < 1 || height < 1)
        return;
    const QByteArray name = title.toLatin1();
    for (int r = 0; r < height; ++r) {
        QString line = QString::asprintf("%s(%d):", name.constData(), r);
        for (int x = 0; x < width; ++x) {
            line += QLatin1Char(' ');
            for (int c = 0; c < channels; ++c) {
                const unsigned char* p = first + r * rowStep + x * columnStep + c * channelStep;
                // Deeper channels are read as one 16-bit word in the machine's byte order, so the
                // four digits show the value itself: 32768 prints as 8000 on every platform.
                // Copying with memcpy allows odd addresses.
                if (bitsPerChannel > 8) {
                    std::uint16_t w;
                    std::memcpy(&w, p, sizeof w);
                    line += QString::asprintf(" %04X", unsigned(w));
                } else {
                    line += QString::asprintf(" %02X", unsigned(*p));
                }
            }
        }
        logLine(line);
    }
}
