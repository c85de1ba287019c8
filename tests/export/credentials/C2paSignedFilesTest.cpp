// Files signed through the wrapper with a test chain, checked by readers that are not ours.
#include "C2paWrapper.h"
#include "IndependentReaders.h"
#include "SigningFixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SigningFixtures;

namespace {

struct Signed {
    QString source;
    QString destination;
    QByteArray sourceBytes;
    QString failure;
};

Signed signPicture(const QTemporaryDir& folder, const QString& format, const QString& suffix) {
    Signed result;
    result.source = folder.filePath(QStringLiteral("plain.") + suffix);
    result.destination = folder.filePath(QStringLiteral("signed/credentials.") + suffix);
    if (!writePicture(result.source, format)) {
        result.failure = QStringLiteral("could not write the picture");
        return result;
    }
    result.sourceBytes = readAll(result.source);
    result.failure = sign(result.source, result.destination);
    return result;
}

// Flips one byte inside the image data of a copy of path: in the JPEG scan, the PNG's own IDAT (after the store's
// chunk, whose thumbnails hold IDAT chunks too), or the TIFF strip that follows the header.
QString withFlippedPixelByte(const QString& path, const QString& copy) {
    QByteArray bytes = readAll(path);
    qsizetype at = 100;
    if (bytes.startsWith("\xff\xd8"))
        at = bytes.lastIndexOf(QByteArray("\xff\xda", 2)) + 20;
    else if (bytes.startsWith("\x89PNG"))
        at = bytes.lastIndexOf("IDAT") + 10;
    bytes[at] = char(bytes[at] ^ 0x01);
    QFile file(copy);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return copy;
}

// A minimal JPEG whose one APP11 segment carries a JUMBF store, as the JPEG XT box format lays it out.
QString jpegCarrying(const QByteArray& store, const QString& path) {
    QByteArray segment("JP\x00\x01\x00\x00\x00\x01", 8);
    segment += store;
    QByteArray bytes("\xff\xd8\xff\xeb", 4);
    bytes.append(char((segment.size() + 2) >> 8)).append(char((segment.size() + 2) & 0xff));
    bytes += segment;
    bytes += QByteArray("\xff\xd9", 2);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

struct DataHash {
    qint64 start = 0;
    qint64 length = 0;
    QByteArray value;
};

// The hard binding as ExifTool decodes it from the store.
DataHash dataHashOf(const QString& path) {
    const auto run =
        IndependentReaders::exiftool({QStringLiteral("-j"), QStringLiteral("-b"), QStringLiteral("-G1"), path});
    const QJsonObject tags = QJsonDocument::fromJson(run.bytes).array().first().toObject();
    DataHash hash;
    hash.start = tags.value(QStringLiteral("CBOR:ExclusionsStart")).toInteger();
    hash.length = tags.value(QStringLiteral("CBOR:ExclusionsLength")).toInteger();
    const QString value = tags.value(QStringLiteral("CBOR:Hash")).toString();
    if (value.startsWith(QStringLiteral("base64:")))
        hash.value = QByteArray::fromBase64(value.mid(7).toLatin1());
    return hash;
}

QByteArray hashOutside(const QByteArray& file, const DataHash& hash) {
    if (hash.start < 0 || hash.length <= 0 || hash.start + hash.length > file.size())
        return {};
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(QByteArrayView(file).first(qsizetype(hash.start)));
    sha.addData(QByteArrayView(file).sliced(qsizetype(hash.start + hash.length)));
    return sha.result();
}

class C2paSignedFilesTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

} // namespace

TEST_P(C2paSignedFilesTest, keepsPixelsCarriesAManifestAndValidates) {
    const auto [format, suffix] = GetParam();
    const bool tiff = QLatin1String(format) == QLatin1String("TIFF");
    QTemporaryDir folder;
    const Signed file = signPicture(folder, QLatin1String(format), QLatin1String(suffix));
    ASSERT_TRUE(file.failure.isEmpty()) << file.failure.toStdString();

    EXPECT_EQ(readAll(file.source), file.sourceBytes) << "the source changed";
    const QImage before = decoded(file.source);
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(decoded(file.destination), before);
    EXPECT_TRUE(C2paWrapper::hasManifest(file.destination.toStdString()));
    EXPECT_FALSE(C2paWrapper::hasManifest(file.source.toStdString()));

    const QString warnings =
        IndependentReaders::exiftool({QStringLiteral("-a"), QStringLiteral("-warning"), file.destination}).output;
    EXPECT_TRUE(warnings.trimmed().isEmpty()) << warnings.toStdString();

    // ExifTool lists the boxes and decodes the claim; it finds the TIFF store in tag 52545 but decodes JUMBF only
    // in JPEG and PNG files, so the bytes it extracts from the TIFF go into a JPEG APP11 segment for it.
    QString decodable = file.destination;
    if (tiff) {
        const auto extracted = IndependentReaders::exiftool(
            {QStringLiteral("-b"), QStringLiteral("-u"), QStringLiteral("-IFD0:Exif_0xcd41"), file.destination});
        ASSERT_GT(extracted.bytes.size(), 1000);
        decodable = jpegCarrying(extracted.bytes, folder.filePath(QStringLiteral("extracted.jpg")));
    }
    const QString listing =
        IndependentReaders::exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), decodable}).output.simplified();
    for (const char* label : {"c2pa", "c2pa.assertions", "c2pa.thumbnail.claim.png", "c2pa.thumbnail.ingredient.png",
                              "c2pa.icon", "c2pa.ingredient", "stds.schema-org.CreativeWork", "c2pa.actions.v2",
                              "c2pa.hash.data", "c2pa.claim", "c2pa.signature"})
        EXPECT_TRUE(listing.contains(QStringLiteral("[JUMBF] JUMD Label : ") + QLatin1String(label)))
            << label << "\n"
            << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("[CBOR] Claim generator : Korvix Vistrel Duru")));
    EXPECT_TRUE(listing.contains(QStringLiteral("[CBOR] Signature : self#jumbf=c2pa.signature")));
    EXPECT_TRUE(
        listing.contains(QStringLiteral("Exported to '%1' using Korvix Vistrel Duru").arg(QLatin1String(format))));

    // The data hash as ExifTool decodes it covers the signed file outside the store; one flipped pixel byte
    // breaks it.
    const DataHash hash = dataHashOf(decodable);
    ASSERT_EQ(hash.value.size(), 32);
    EXPECT_EQ(hashOutside(readAll(file.destination), hash), hash.value);
    const QString flipped =
        withFlippedPixelByte(file.destination, folder.filePath(QStringLiteral("flipped.") + QLatin1String(suffix)));
    EXPECT_NE(hashOutside(readAll(flipped), hash), hash.value);

    if (!tiff) {
        const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(file.destination);
        ASSERT_TRUE(report.failure.isEmpty()) << report.describe().toStdString();
        EXPECT_TRUE(report.found);
        EXPECT_TRUE(report.has(QStringLiteral("claimSignature.validated"), true)) << report.describe().toStdString();
        EXPECT_TRUE(report.has(QStringLiteral("assertion.dataHash.match"), true)) << report.describe().toStdString();
        EXPECT_TRUE(report.isValid) << report.describe().toStdString();

        const IndependentReaders::C2paTsReport broken = IndependentReaders::c2paTs(flipped);
        ASSERT_TRUE(broken.failure.isEmpty()) << broken.describe().toStdString();
        EXPECT_TRUE(broken.has(QStringLiteral("assertion.dataHash.mismatch"), false))
            << broken.describe().toStdString();
        EXPECT_FALSE(broken.isValid);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, C2paSignedFilesTest,
                         ::testing::Values(std::make_pair("JPEG", "jpeg"), std::make_pair("PNG", "png"),
                                           std::make_pair("TIFF", "tiff")),
                         [](const auto& info) { return std::string(info.param.first); });

// A store too large for one APP11 segment (a large, incompressible icon) is split over several, each within the
// segment limit, and still validates.
TEST(C2paSignedFilesTest, manifestOver64KilobytesSpansSeveralApp11Segments) {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("plain.jpeg"));
    const QString destination = folder.filePath(QStringLiteral("signed.jpeg"));
    ASSERT_TRUE(writePicture(source, QStringLiteral("JPEG")));
    QImage noise(200, 200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString failure = sign(source, destination, noise);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    // Walk the marker segments before the scan: every APP11 segment of the store, and their lengths.
    const QByteArray bytes = readAll(destination);
    QList<int> app11;
    for (qsizetype at = 2; at + 4 <= bytes.size() && uchar(bytes[at + 1]) != 0xda;) {
        const int length = uchar(bytes[at + 2]) << 8 | uchar(bytes[at + 3]);
        if (uchar(bytes[at + 1]) == 0xeb)
            app11.append(length);
        at += 2 + length;
    }
    qint64 total = 0;
    for (const int length : app11)
        total += length;
    EXPECT_GT(total, 65536);
    ASSERT_GE(app11.size(), 2);
    EXPECT_EQ(app11.first(), 65535); // the first segment is filled to the limit
    EXPECT_EQ(decoded(destination), decoded(source));
    EXPECT_TRUE(C2paWrapper::hasManifest(destination.toStdString()));

    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(destination);
    ASSERT_TRUE(report.failure.isEmpty()) << report.describe().toStdString();
    EXPECT_TRUE(report.has(QStringLiteral("claimSignature.validated"), true)) << report.describe().toStdString();
    EXPECT_TRUE(report.has(QStringLiteral("assertion.dataHash.match"), true)) << report.describe().toStdString();
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    const QString listing =
        IndependentReaders::exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), destination}).output;
    EXPECT_FALSE(listing.contains(QStringLiteral("Warning"))) << listing.toStdString();
    EXPECT_TRUE(listing.simplified().contains(QStringLiteral("[JUMBF] JUMD Label : c2pa.signature")));
}
