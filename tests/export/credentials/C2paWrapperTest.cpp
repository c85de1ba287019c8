#include "C2paWrapper.h"
#include "C2paManifestBuilder.h"
#include "SigningFixtures.h"
#include "StandInAuthority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <stdexcept>

using namespace SigningFixtures;

namespace {

std::string lastError() {
    char* text = c2pa_error();
    const std::string copy = text ? text : "";
    c2pa_release_string(text);
    return copy;
}

C2paWrapper::CallbackSigner signerReturning(C2paWrapper::CallbackSigner::SignFunction function) {
    return C2paWrapper::CallbackSigner("ps256", StandInAuthority::sharedManifestSigner().chainPem().toStdString(), "",
                                       std::move(function));
}

// A manifest without thumbnails or icon, so that it needs no resources.
std::string plainManifest(const QString& source) {
    C2paManifestInput input;
    input.claimGenerator = QStringLiteral("Korvix Vistrel Duru");
    input.claimGeneratorVersion = QStringLiteral("1.0.0");
    input.sourcePath = source;
    input.exportFormat = QStringLiteral("PNG");
    return C2paManifestBuilder(input).build().toStdString();
}

std::string thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

class C2paWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder.filePath(QStringLiteral("export.png"));
        ASSERT_TRUE(writePicture(source, QStringLiteral("PNG")));
        sourceBytes = readAll(source);
    }

    // Signs source into destination with the plain manifest, no pixmaps and the given signer.
    std::string signWith(C2paWrapper::CallbackSigner& signer, const QString& destination,
                         const QString& ingredient = {}) {
        return thrownBy([&] {
            C2paWrapper::Builder builder(plainManifest(source));
            C2paManifestInput input;
            input.sourcePath = source;
            builder.sign(source.toStdString(), destination.toStdString(), signer,
                         C2paManifestBuilder(input).generateIngredientJson().toStdString(),
                         (ingredient.isEmpty() ? source : ingredient).toStdString(), {}, {}, {});
        });
    }

    QTemporaryDir folder;
    QString source;
    QByteArray sourceBytes;
};

} // namespace

TEST_F(C2paWrapperTest, callbackRefusesASignatureLongerThanTheLibrarysBuffer) {
    C2paWrapper::CallbackSigner signer =
        signerReturning([](const std::vector<unsigned char>&) { return std::vector<unsigned char>(300, 7); });
    const unsigned char data[4] = {1, 2, 3, 4};
    unsigned char buffer[256] = {};
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_callback(&signer, data, sizeof data, buffer, sizeof buffer), -1);
    EXPECT_EQ(lastError(), "Signature buffer is too small.");
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(C2paWrapperTest, callbackHandsTheSignatureOverAndReportsExceptions) {
    std::vector<unsigned char> seen;
    C2paWrapper::CallbackSigner good = signerReturning([&](const std::vector<unsigned char>& data) {
        seen = data;
        return std::vector<unsigned char>(256, 9);
    });
    const unsigned char data[3] = {5, 6, 7};
    unsigned char buffer[256] = {};
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_callback(&good, data, sizeof data, buffer, sizeof buffer), 256);
    EXPECT_EQ(seen, std::vector<unsigned char>(data, data + 3));
    EXPECT_EQ(buffer[255], 9);

    C2paWrapper::CallbackSigner remote =
        signerReturning([](const std::vector<unsigned char>&) -> std::vector<unsigned char> {
            throw std::runtime_error("Remote signing failed. See C2paSigner for details.");
        });
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_callback(&remote, data, sizeof data, buffer, sizeof buffer), -1);
    EXPECT_EQ(lastError(), "Remote signing failed. See C2paSigner for details.");

    C2paWrapper::CallbackSigner odd =
        signerReturning([](const std::vector<unsigned char>&) -> std::vector<unsigned char> { throw 42; });
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_callback(&odd, data, sizeof data, buffer, sizeof buffer), -1);
    EXPECT_EQ(lastError(), "An unknown exception occurred in the signing callback.");
}

TEST_F(C2paWrapperTest, timeStampCallbackHandsTheReplyOverAndReportsWhatWentWrong) {
    using TimeStampFunction = C2paWrapper::CallbackSigner::TimeStampFunction;
    auto signerStamping = [](TimeStampFunction function) {
        return C2paWrapper::CallbackSigner(
            "ps256", StandInAuthority::sharedManifestSigner().chainPem().toStdString(), "http://tsa.test.invalid/",
            [](const std::vector<unsigned char>&) { return std::vector<unsigned char>(256, 1); }, std::move(function));
    };
    const unsigned char query[3] = {0x30, 0x01, 0x00};
    unsigned char buffer[64] = {};
    std::string seenUrl;
    C2paWrapper::CallbackSigner good = signerStamping([&](const std::string& url, const std::vector<unsigned char>&) {
        seenUrl = url;
        return std::vector<unsigned char>(64, 3);
    });
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_time_stamp_callback(&good, "http://tsa.test.invalid/", query, sizeof query,
                                                                 buffer, sizeof buffer),
              64);
    EXPECT_EQ(seenUrl, "http://tsa.test.invalid/");
    EXPECT_EQ(buffer[63], 3);

    C2paWrapper::CallbackSigner large = signerStamping(
        [](const std::string&, const std::vector<unsigned char>&) { return std::vector<unsigned char>(65, 3); });
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_time_stamp_callback(&large, "http://tsa.test.invalid/", query,
                                                                 sizeof query, buffer, sizeof buffer),
              -1);
    EXPECT_EQ(lastError(), "The time-stamp authority's reply is too large.");

    C2paWrapper::CallbackSigner failing =
        signerStamping([](const std::string&, const std::vector<unsigned char>&) -> std::vector<unsigned char> {
            throw std::runtime_error("The time-stamp authority did not answer in time.");
        });
    EXPECT_EQ(C2paWrapper::CallbackSigner::c_time_stamp_callback(&failing, "http://tsa.test.invalid/", query,
                                                                 sizeof query, buffer, sizeof buffer),
              -1);
    EXPECT_EQ(lastError(), "The time-stamp authority did not answer in time.");
    // Through a whole signing: without roots to trust the authority by, it is not even asked; with them, its
    // failure is the signing's. Nothing is written either way.
    const QString destination = folder.filePath(QStringLiteral("stamped.png"));
    EXPECT_EQ(signWith(failing, destination), "c2pa_builder_sign failed: No root certificate is configured to trust "
                                              "the time-stamp authority http://tsa.test.invalid.");
    EXPECT_FALSE(QFile::exists(destination));
    failing.setTimeStampTrust(StandInAuthority::sharedManifestSigner().chainPem().toStdString());
    EXPECT_EQ(signWith(failing, destination),
              "c2pa_builder_sign failed: The time-stamp authority did not answer in time.");
    EXPECT_FALSE(QFile::exists(destination));
}

TEST_F(C2paWrapperTest, missingIngredientFailsBeforeTheSourceIsOpened) {
    C2paWrapper::CallbackSigner signer = testSigner();
    const QString missing = folder.filePath(QStringLiteral("gone/IMG_0042.CR2"));
    // The source is missing too: the ingredient's failure comes first.
    source = folder.filePath(QStringLiteral("also-missing.png"));
    const std::string error = signWith(signer, folder.filePath(QStringLiteral("out.png")), missing);
    EXPECT_EQ(error, "Could not open ingredient source file: " + missing.toStdString());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("out.png"))));
}

TEST_F(C2paWrapperTest, missingSourceFails) {
    C2paWrapper::CallbackSigner signer = testSigner();
    const QString ingredient = source;
    source = folder.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(signWith(signer, folder.filePath(QStringLiteral("out.png")), ingredient),
              "Could not open source file: " + source.toStdString());
}

TEST_F(C2paWrapperTest, withoutPixmapsSignsWithTheIngredientAloneIntoANewFolder) {
    C2paWrapper::CallbackSigner signer = testSigner();
    const QString destination = folder.filePath(QStringLiteral("not/yet/there/signed.png"));
    EXPECT_EQ(signWith(signer, destination), "");
    EXPECT_TRUE(C2paWrapper::hasManifest(destination.toStdString()));
    EXPECT_EQ(decoded(destination), decoded(source));
    EXPECT_EQ(readAll(source), sourceBytes);
}

TEST_F(C2paWrapperTest, manifestNamingAResourceThatWasNotAddedFails) {
    C2paWrapper::CallbackSigner signer = testSigner();
    const QString destination = folder.filePath(QStringLiteral("signed.png"));
    const std::string error = thrownBy([&] {
        C2paWrapper::Builder builder(manifestJson(source, QStringLiteral("signed.png"), QStringLiteral("PNG")));
        builder.sign(source.toStdString(), destination.toStdString(), signer, ingredientJson(source),
                     source.toStdString(), {}, {}, {});
    });
    EXPECT_EQ(error, "c2pa_builder_sign failed: No resource was added under the identifier c2pa.thumbnail.claim.");
    EXPECT_FALSE(QFile::exists(destination));
}

// A signing that fails leaves no destination file, even one that existed before, and never touches the source.
TEST_F(C2paWrapperTest, failedSigningLeavesNoDestinationAndTheSourceUnchanged) {
    struct Case {
        const char* name;
        C2paWrapper::CallbackSigner::SignFunction function;
        std::string error;
    };
    const Case cases[] = {
        {"remote failure",
         [](const std::vector<unsigned char>&) -> std::vector<unsigned char> {
             throw std::runtime_error("Remote signing failed. See C2paSigner for details.");
         },
         "c2pa_builder_sign failed: Remote signing failed. See C2paSigner for details."},
        {"too long", [](const std::vector<unsigned char>&) { return std::vector<unsigned char>(257, 1); },
         "c2pa_builder_sign failed: Signature buffer is too small."},
        {"too short", [](const std::vector<unsigned char>&) { return std::vector<unsigned char>(100, 1); },
         "c2pa_builder_sign failed: The signature has the wrong length for the signing key."},
        {"not the key's", [](const std::vector<unsigned char>&) { return std::vector<unsigned char>(256, 1); },
         "c2pa_builder_sign failed: The signature does not match the signing certificate."},
    };
    for (const Case& c : cases) {
        const QString destination = folder.filePath(QStringLiteral("signed.png"));
        QFile earlier(destination);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file");
        earlier.close();
        C2paWrapper::CallbackSigner signer = signerReturning(c.function);
        EXPECT_EQ(signWith(signer, destination), c.error) << c.name;
        EXPECT_FALSE(QFile::exists(destination)) << c.name;
        EXPECT_EQ(readAll(source), sourceBytes) << c.name;
    }
}

TEST_F(C2paWrapperTest, destinationThatIsTheSourceIsRefused) {
    C2paWrapper::CallbackSigner signer = testSigner();
    const std::string error = signWith(signer, source);
    EXPECT_EQ(error.rfind("Could not open destination file: " + source.toStdString(), 0), 0u) << error;
    EXPECT_EQ(readAll(source), sourceBytes);
}

TEST_F(C2paWrapperTest, refusedDefinitionsAndChains) {
    EXPECT_EQ(thrownBy([] {
                  C2paWrapper::Builder builder("{not json");
              }).rfind("Failed to create C2PA Builder from JSON.", 0),
              0u);
    EXPECT_EQ(thrownBy([] { C2paWrapper::Builder builder("[1, 2]"); }),
              "Failed to create C2PA Builder from JSON.: The manifest definition is not a JSON object.");
    const std::string chainError = thrownBy([] {
        C2paWrapper::CallbackSigner signer("ps256", "no certificate here", "",
                                           [](const std::vector<unsigned char>& d) { return d; });
    });
    EXPECT_EQ(chainError, "Failed to create C2PA Callback Signer.: The certificate chain holds no certificate.");
}

TEST_F(C2paWrapperTest, hasManifestKeepsTheExtensionsCaseAndSaysNoToMissingAndPlainFiles) {
    EXPECT_FALSE(C2paWrapper::hasManifest(folder.filePath(QStringLiteral("missing.jpg")).toStdString()));
    EXPECT_FALSE(C2paWrapper::hasManifest(source.toStdString()));

    const QString jpeg = folder.filePath(QStringLiteral("photo.jpeg"));
    ASSERT_TRUE(writePicture(jpeg, QStringLiteral("JPEG")));
    const QString upper = folder.filePath(QStringLiteral("photo.JPG"));
    ASSERT_EQ(sign(jpeg, upper), QString());
    EXPECT_TRUE(C2paWrapper::hasManifest(upper.toStdString()));
    // A PNG named as a JPEG is read as a JPEG and holds no store for it.
    const QString misnamed = folder.filePath(QStringLiteral("misnamed.jpg"));
    ASSERT_TRUE(QFile::copy(source, misnamed));
    EXPECT_FALSE(C2paWrapper::hasManifest(misnamed.toStdString()));
}

TEST(C2paStreamAdapterTest, memoryStreamReadsToItsEndAndDoesNotSeek) {
    const std::vector<unsigned char> bytes{1, 2, 3, 4, 5};
    C2paWrapper::imemstream stream(bytes);
    auto* context = reinterpret_cast<StreamContext*>(static_cast<std::istream*>(&stream));
    uint8_t buffer[4] = {};
    EXPECT_EQ(C2paWrapper::CppStreamImpl<std::istream>::reader(context, buffer, 4), 4);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(C2paWrapper::CppStreamImpl<std::istream>::reader(context, buffer, 4), 1);
    EXPECT_EQ(C2paWrapper::CppStreamImpl<std::istream>::reader(context, buffer, 4), 0);
    EXPECT_EQ(C2paWrapper::CppStreamImpl<std::istream>::seeker(context, 0, C2paSeekStart), -1);
    EXPECT_EQ(C2paWrapper::CppStreamImpl<std::istream>::writer(context, buffer, 1), -1);
}

TEST(C2paStreamAdapterTest, fileStreamSeeksFromEachOrigin) {
    QTemporaryDir folder;
    std::fstream file(folder.filePath(QStringLiteral("f.bin")).toStdString(),
                      std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    auto* context = reinterpret_cast<StreamContext*>(static_cast<std::iostream*>(&file));
    using Impl = C2paWrapper::CppStreamImpl<std::iostream>;
    const uint8_t data[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(Impl::writer(context, data, 6), 6);
    EXPECT_EQ(Impl::flusher(context), 0);
    EXPECT_EQ(Impl::seeker(context, -2, C2paSeekEnd), 4);
    EXPECT_EQ(Impl::seeker(context, -3, C2paSeekCurrent), 1);
    EXPECT_EQ(Impl::seeker(context, 2, C2paSeekStart), 2);
    uint8_t buffer[8] = {};
    EXPECT_EQ(Impl::reader(context, buffer, 8), 4);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_EQ(Impl::seeker(context, -1, C2paSeekStart), -1);
}

TEST(C2paOpenPathTest, aStoreThatClaimsAGibibyteIsRefusedBeforeItIsRead) {
    // Sparse files of a little over 1 GiB that take a few kilobytes on disk: a PNG whose caBX chunk and store claim
    // 1 GiB, and a TIFF whose manifest store tag counts 1 GiB.
    constexpr quint32 kClaimed = 1u << 30;
    auto be32 = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian<quint32>(value, bytes.data());
        return bytes;
    };
    auto le = [](quint32 value, int size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(value >> (8 * i));
        return bytes;
    };
    const QByteArray storeHead = be32(kClaimed) + "jumb" + be32(30) + "jumd" +
                                 QByteArray::fromHex("6332706100110010800000aa00389b71") + char(0x03) + "c2pa" + '\0';
    const QByteArray pngHead = QByteArray::fromHex("89504e470d0a1a0a") + be32(13) + "IHDR" +
                               QByteArray::fromHex("00000002000000020802000000") + be32(0) + be32(kClaimed) + "caBX" +
                               storeHead;
    const QByteArray pngTail = be32(0) + be32(0) + "IEND" + be32(0);
    const QByteArray tiffHead = QByteArray("II*\0", 4) + le(8, 4) + le(1, 2) + le(52545, 2) + le(7, 2) +
                                le(kClaimed, 4) + le(4096, 4) + le(0, 4);
    struct Case {
        const char* name;
        QByteArray head;
        qint64 tailAt;
        QByteArray tail;
    };
    const Case cases[] = {
        {"photo.png", pngHead, 8 + 25 + 8 + qint64(kClaimed), pngTail},
        {"photo.tif", tiffHead, 4096 + qint64(kClaimed), {}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QLatin1String(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.head), c.head.size());
        ASSERT_TRUE(file.resize(c.tailAt));
        ASSERT_TRUE(file.seek(c.tailAt) && file.write(c.tail) == c.tail.size());
        file.close();

        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        EXPECT_FALSE(C2paWrapper::hasManifest(path.toStdString()));
        EXPECT_EQ(lastError(), "The manifest store is larger than the 16777216 bytes that may be taken from it.");
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes more at the peak";
    }
}
