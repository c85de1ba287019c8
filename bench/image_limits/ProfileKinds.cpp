// The colour profiles of the image limits: ICC profiles whose float tags declare more than they hold or ask for more
// than any real one (each on its own, as the output profile, and embedded in a JPEG, PNG, TIFF and HEIC), a real
// profile with float tags, DNG camera profiles for a 12 MP preview, and folders of profiles with long descriptions
// for the catalogue's start.
#include "CraftedImages.h"
#include "DcpTestBuilder.h"
#include "FloatTagProfiles.h"
#include "ImageKinds.h"
#include "ImageServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>

namespace {

namespace CI = CraftedImages;
namespace FT = FloatTagProfiles;

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A photograph of 2000 x 1500 for the profiles to be embedded in: smooth gradients.
QImage photo() {
    QImage image(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / 1999, y * 255 / 1499, (x + y) % 256);
    }
    return image;
}

QByteArray sampledSegmentProfile() {
    return FT::srgbWithFloatTags(FT::hugeSampledSegmentTag(), FT::hugeSampledSegmentTag());
}

QByteArray manySegmentProfile() {
    return FT::srgbWithFloatTags(FT::manySegmentTag(65535), {});
}

QByteArray emptyTableProfile() {
    return FT::srgbWithFloatTags(FT::emptyHugeTableTag(), FT::emptyHugeTableTag());
}

// The profile in a file of the kind's format, beside it for the writers that take a profile file.
bool embedded(const QString& path, const QByteArray& icc) {
    const QString suffix = path.section('.', -1);
    const QImage image = photo();
    if (suffix == "jpg")
        return save(path, CI::jpeg(image, CI::JpegColour::Ycc420, CI::JpegScans::Baseline, icc));
    if (suffix == "png") {
        CI::Png spec;
        spec.width = image.width();
        spec.height = image.height();
        spec.row = [image](int y) {
            QByteArray row(qsizetype(image.width()) * 3, '\0');
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[3 * x] = char(qRed(line[x]));
                row[3 * x + 1] = char(qGreen(line[x]));
                row[3 * x + 2] = char(qBlue(line[x]));
            }
            return row;
        };
        spec.beforeData.append({"iCCP", CI::iccpData("crafted", icc)});
        return save(path, CI::png(spec));
    }
    const QString iccPath = path + QStringLiteral(".icc");
    if (!save(iccPath, icc))
        return false;
    const bool ok = suffix == "heic" ? ImageServices::saveImageAsHEIC(image, path, iccPath)
                                     : ImageServices::saveImageAsTIFF(image, path, iccPath);
    QFile::remove(iccPath);
    return ok;
}

QByteArray (*const kEmbeddable[])() = {&sampledSegmentProfile, &manySegmentProfile, &emptyTableProfile};
const char* const kEmbeddableNames[] = {"icc-sampled-2^27", "icc-segments-65535", "icc-table-255^3-empty"};

// The file of an embedding kind, named "<profile kind>-in-<suffix>": the photograph with that profile.
bool writeEmbedding(const QString& path) {
    const QString kind = QFileInfo(path).completeBaseName().section(QStringLiteral("-in-"), 0, 0);
    for (int i = 0; i < 3; ++i)
        if (kind == QLatin1String(kEmbeddableNames[i]))
            return embedded(path, kEmbeddable[i]());
    return false;
}

// A camera profile of two colour matrices, a hue/saturation map of 90 x 30 x 1 and a tone curve of `points` points.
QByteArray cameraProfile(int points) {
    const double cm1[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.2460, 0.2028, -0.0908, 0.2162, 0.5668};
    const double cm2[9] = {0.6461, -0.0907, -0.0882, -0.4300, 1.2184, 0.2378, -0.0819, 0.1944, 0.5931};
    DcpTestBuilder b;
    b.text(50708, QByteArray("Measuring Camera\0", 17)).matrix(50721, cm1).matrix(50722, cm2);
    b.shortValue(50778, 17).shortValue(50779, 21).text(50936, QByteArray("Measured\0", 9));
    b.longs(50937, {90, 30, 1});
    QList<float> map;
    for (int i = 0; i < 90 * 30; ++i)
        map << 0.0f << 1.0f << 1.0f;
    b.floats(50938, map).floats(50939, map);
    QList<float> curve;
    curve.reserve(2 * points);
    for (int i = 0; i < points; ++i) {
        const double x = double(i) / (points - 1);
        curve << float(x) << float(std::pow(x, 1 / 2.2));
    }
    b.floats(50940, curve);
    return b.build();
}

// `count` display profiles whose descriptions ('desc', ASCII) are `length` characters, in a folder of their own.
bool describedProfiles(const QString& folder, int count, qint64 length) {
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QByteArray desc("desc\0\0\0\0", 8);
        desc += FT::be32(quint32(length + 1));
        desc += QByteArray(length, char('a' + i % 26));
        desc += QByteArray(1 + 4 + 2 + 1 + 67, '\0');
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        cmsSetProfileVersion(h, 2.1);
        cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
        cmsWriteRawTag(h, cmsSigProfileDescriptionTag, desc.constData(), cmsUInt32Number(desc.size()));
        cmsUInt32Number size = 0;
        cmsSaveProfileToMem(h, nullptr, &size);
        QByteArray bytes(qsizetype(size), '\0');
        cmsSaveProfileToMem(h, bytes.data(), &size);
        cmsCloseProfile(h);
        if (!save(QDir(folder).filePath(QStringLiteral("described %1.icc").arg(i)), bytes))
            return false;
    }
    return true;
}

const char* const kOutputRoads = "proof,export-to";
const char* const kDcpRoads = "dcp-preview";
const char* const kStartRoads = "startup";

} // namespace

namespace ImageKinds {

QList<Kind> profileKinds() {
    QList<Kind> kinds = {
        {"icc-sampled-2^27", "a profile whose float tags' sampled segment declares 2^27 - 1 points and holds four",
         "icc", [](const QString& p) { return save(p, sampledSegmentProfile()); }, kOutputRoads},
        {"icc-segments-65535", "a profile whose float tags' curves have 65535 segments each", "icc",
         [](const QString& p) { return save(p, manySegmentProfile()); }, kOutputRoads},
        {"icc-table-255^3-empty", "a profile whose float tags hold a table of 255^3 grid points and no data", "icc",
         [](const QString& p) { return save(p, emptyTableProfile()); }, kOutputRoads},
        {"icc-float-lcms", "a sound profile with float tags as LittleCMS writes them (linear sRGB)", "icc",
         [](const QString& p) { return save(p, FT::lcmsLinearSrgbWithFloatTags()); }, kOutputRoads},
        {"dcp-curve-1000000", "a camera profile whose tone curve has 1,000,000 points (8 MB)", "dcp",
         [](const QString& p) { return save(p, cameraProfile(1000000)); }, kDcpRoads},
        {"dcp-ordinary", "a camera profile with a tone curve of 1025 points and 90 x 30 maps", "dcp",
         [](const QString& p) { return save(p, cameraProfile(1025)); }, kDcpRoads},
        {"profiles-40x8mb", "forty profiles with descriptions of 8 MB in the user's profile folder", "d",
         [](const QString& p) { return describedProfiles(p, 40, 8 * 1000 * 1000); }, kStartRoads},
        {"profiles-5x64mb", "five profiles with descriptions of 64 MB in the user's profile folder", "d",
         [](const QString& p) { return describedProfiles(p, 5, 64 * 1000 * 1000 - 1000); }, kStartRoads},
    };
    // The crafted profiles embedded in each format a photograph comes in.
    static QList<QByteArray> texts;
    for (int i = 0; i < 3; ++i) {
        for (const char* suffix : {"jpg", "png", "tif", "heic"}) {
            texts.append(QByteArray(kEmbeddableNames[i]) + "-in-" + suffix);
            const char* name = texts.last().constData();
            texts.append(QByteArray("a 2000 x 1500 photograph with the profile ") + kEmbeddableNames[i] + " embedded");
            kinds.append({name, texts.last().constData(), suffix, &writeEmbedding});
        }
    }
    return kinds;
}

} // namespace ImageKinds
