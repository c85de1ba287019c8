// Time-stamped signatures through the C interface: where the token goes, what it covers (checked with openssl ts),
// and every reply of the authority that must fail the signing.
#include "C2paFailure.h"
#include "CertificateChain.h"
#include "Handles.h"
#include "IndependentReaders.h"
#include "LibraryFixtures.h"
#include "ManifestStoreBuilder.h"
#include "StandInAuthority.h"
#include "StandInTimeStampAuthority.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace LibraryFixtures;

namespace {

using Failure = StandInTimeStampAuthority::Failure;

// Holds three of the four elements of a COSE_Sign1 array. The payload is left out, and the tests
// read the claim from its own box in the store.
struct CoseParts {
    QByteArray protectedHeader;
    QCborMap unprotectedHeader;
    QByteArray signature;
};

// Finds the signature box by its label, strips the CBOR tag and picks the elements by position: 0,
// 1 and 3. Qt's conversions yield empty values for a wrong type or a missing element, so a
// malformed store shows up as empty parts in the callers' checks.
CoseParts coseOf(const QByteArray& store) {
    const QCborValue cose = QCborValue::fromCbor(cborAfterLabel(store, "c2pa.signature"));
    const QCborArray parts = cose.taggedValue().toArray();
    return {parts.at(0).toByteArray(), parts.at(1).toMap(), parts.at(3).toByteArray()};
}

// Succeeds only if the whole array was accepted. The file is closed when the function returns, so
// a tool started afterwards reads complete content, and opening for writing drops what an earlier
// round left.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class C2paLibraryTimeStampTest : public ::testing::Test {
protected:
    // Built on first use and kept until the process ends, so the tests share one root certificate.
    static StandInTimeStampAuthority& authority() {
        static StandInTimeStampAuthority made{StandInTimeStampAuthority::Options{}};
        return made;
    }
    void SetUp() override {
        ASSERT_TRUE(authority().isValid());
        authority().setFailure(Failure::None);
        authority().setClock({});
    }
    // Signs with the shared authority and leaves the trusted roots at the fixture's default. The
    // trust test fills in its own SigningInput instead.
    static Signing stamped(const QByteArray& source, const char* format) {
        SigningInput input;
        input.timeStamps = &authority();
        return sign(source, format, input);
    }
    // A new fixture object is made for each test, so the files of one test are not seen by another
    // and vanish with the folder.
    QTemporaryDir folder;
};

} // namespace

TEST_F(C2paLibraryTimeStampTest, TheTokenOfEachFormatCoversTheClaimAsACountersignatureAndVerifiesWithOpenSsl) {
    const QDateTime clock(QDate(2025, 11, 3), QTime(8, 15, 30), Qt::UTC);
    // A fixed time lets the text printed by openssl be compared literally further down.
    authority().setClock(clock);
    ASSERT_TRUE(write(folder.filePath("root.pem"), authority().rootPem()));
    for (const auto& [bytes, format] :
         {std::pair{jpeg(), "jpeg"}, std::pair{png(), "png"}, std::pair{tiff(true), "tiff"}}) {
        SCOPED_TRACE(format);
        const Signing signing = stamped(bytes, format);
        ASSERT_GT(signing.result, 0) << signing.error;
        EXPECT_TRUE(carriesStore(signing.output, format));
        EXPECT_TRUE(signing.output.contains(signing.store));

        // The token is a TimeStampResp in the unprotected header's sigTst container; the padding beside it is zeros.
        const CoseParts cose = coseOf(signing.store);
        const QCborArray tokens =
            cose.unprotectedHeader.value(QStringLiteral("sigTst")).toMap().value(QStringLiteral("tstTokens")).toArray();
        // Checked before the token is taken out, so that a second token can't go unnoticed.
        ASSERT_EQ(tokens.size(), 1);
        const QByteArray token = tokens.at(0).toMap().value(QStringLiteral("val")).toByteArray();
        ASSERT_FALSE(token.isEmpty());
        const QByteArray pad = cose.unprotectedHeader.value(QStringLiteral("pad")).toByteArray();
        // Compares with zeros of the padding's own length, so an empty padding passes too.
        EXPECT_EQ(pad, QByteArray(pad.size(), '\0'));

        // What it covers: ["CounterSignature", protected header, empty external data, claim], as C2PA has a v1 time
        // stamp of the claim made.
        const QByteArray claim = cborAfterLabel(signing.store, "c2pa.claim");
        ASSERT_FALSE(claim.isEmpty());
        // The imprint is a hash, so this array must match the signed structure byte for byte,
        // including the empty byte string in third place. The claim is wrapped as a byte string,
        // not inserted as a CBOR map.
        const QByteArray covered =
            QCborArray{QStringLiteral("CounterSignature"), cose.protectedHeader, QByteArray(), claim}
                .toCborValue()
                .toCbor();
        ASSERT_TRUE(write(folder.filePath("covered"), covered));
        ASSERT_TRUE(write(folder.filePath("token.tsr"), token));
        const IndependentReaders::ToolRun verdict =
            IndependentReaders::openssl({"ts", "-verify", "-in", folder.filePath("token.tsr"), "-data",
                                         folder.filePath("covered"), "-CAfile", folder.filePath("root.pem")});
        EXPECT_EQ(verdict.exitCode, 0) << verdict.output.toStdString();
        EXPECT_TRUE(verdict.output.contains(QStringLiteral("Verification: OK"))) << verdict.output.toStdString();
        const IndependentReaders::ToolRun text =
            IndependentReaders::openssl({"ts", "-reply", "-in", folder.filePath("token.tsr"), "-text"});
        // The day is padded to two places, hence the two spaces before the 3.
        EXPECT_TRUE(text.output.contains(QStringLiteral("Time stamp: Nov  3 08:15:30 2025 GMT")))
            << text.output.toStdString();
        // Shows only that a nonce came back. That it must equal the requested one is covered by
        // the WrongNonce case below.
        EXPECT_TRUE(text.output.contains(QStringLiteral("Nonce: 0x")));
    }
}

TEST_F(C2paLibraryTimeStampTest, WithoutAnAuthorityTheSignatureCarriesNoTimeStampAndNoRoomForOne) {
    const Signing signing = sign(png(), "png");
    ASSERT_GT(signing.result, 0) << signing.error;
    const CoseParts cose = coseOf(signing.store);
    EXPECT_FALSE(cose.unprotectedHeader.contains(QStringLiteral("sigTst")));
    // A missing padding also reads as an empty array here, so the check accepts either an absent
    // or an empty "pad".
    EXPECT_TRUE(cose.unprotectedHeader.value(QStringLiteral("pad")).toByteArray().isEmpty());
}

// The time stamp is asked for once the file is written and hashed: a failing one leaves the file without a store.
TEST_F(C2paLibraryTimeStampTest, EveryReplyThatIsNoGoodTimeStampFailsTheSigningAndLeavesNoStore) {
    struct Case {
        Failure failure;
        std::string error;
    };
    const Case cases[] = {
        {Failure::NotDer, "The time-stamp authority's reply is not a time-stamp response."},
        {Failure::WrongImprint, "The time-stamp authority's token covers other data than it was asked to stamp."},
        {Failure::WrongNonce, "The time-stamp authority's token answers another request: its nonce differs."},
        {Failure::Rejection,
         "The time-stamp authority refused the time stamp (rejection: Refused as the stand-in was told to.)."},
        {Failure::WithoutTimeStampingUsage,
         "The time-stamp authority's token is not signed by a certificate for time stamping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Stays in force on the shared authority until the next case or the next SetUp replaces
        // it.
        authority().setFailure(c.failure);
        const Signing signing = stamped(jpeg(), "jpeg");
        EXPECT_EQ(signing.result, -1);
        EXPECT_EQ(signing.error, c.error);
        // Only the absence of a store is checked, not an empty output, because the file's bytes
        // have been written by the time the reply arrives.
        EXPECT_FALSE(carriesStore(signing.output, "jpeg"));
    }
}

TEST_F(C2paLibraryTimeStampTest, AnAuthorityWithoutAWayToReachItFailsTheSigning) {
    const StandInCertificate& certificate = StandInAuthority::sharedManifestSigner();
    // The certificate's address is the context the signing callback gets back, so it has to
    // outlive the signer. The last argument names a time-stamp authority, yet no time-stamp
    // callback is set on this signer.
    C2paSigner* signer = c2pa_signer_create(&certificate, &StandInCertificate::signingCallback, C2paSigningPs256,
                                            certificate.chainPem().constData(), "http://tsa.test.invalid/");
    C2paBuilder* builder = c2pa_builder_from_json(minimalManifest().c_str());
    ASSERT_TRUE(signer && builder);
    MemoryStream in(png());
    MemoryStream out;
    EXPECT_EQ(c2pa_builder_sign(builder, "png", in.stream(), out.stream(), signer, nullptr), -1);
    EXPECT_EQ(lastError(), "The signer names a time-stamp authority but has no way to reach it.");
    // This fault is known before any request is made, so it is refused before the first byte is
    // written, unlike a bad reply.
    EXPECT_TRUE(out.bytes().isEmpty());
    // A null callback is refused with an error of its own, and the signer still has to be freed by
    // the caller.
    EXPECT_EQ(c2pa_signer_set_time_stamp_callback(signer, nullptr), -1);
    EXPECT_EQ(lastError(), "The time-stamp callback is missing.");
    c2pa_builder_free(builder);
    c2pa_signer_free(signer);
}

TEST_F(C2paLibraryTimeStampTest, ATokenIsTakenOnlyWhenItsAuthorityChainsToAConfiguredRoot) {
    // Made with the same options but with a root of its own, so trusting that root must not extend
    // to the shared authority.
    const StandInTimeStampAuthority other{StandInTimeStampAuthority::Options{}};
    // The test needs this system bundle and fails where it can't be read or is empty.
    QFile bundle(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    const QByteArray system = bundle.open(QIODevice::ReadOnly) ? bundle.readAll() : QByteArray();
    ASSERT_FALSE(system.isEmpty());
    // Ends at the opening parenthesis, after which the reason for the failed chain follows. Cases
    // can add that reason or leave it open.
    const std::string untrusted = "The time-stamp authority http://tsa.test.invalid (Stand-in time-stamp "
                                  "authority) is not trusted: its certificate does not chain to a configured root (";
    struct Case {
        const char* name;
        QByteArray roots;
        std::string error; // the whole text, or its start when it ends in "("; empty when the signing succeeds
    };
    const Case cases[] = {
        {"its own root", authority().rootPem(), {}},
        {"its root among the system's", system + authority().rootPem(), {}},
        {"another authority's root", other.rootPem(), untrusted + "unable to get local issuer certificate)."},
        {"the system's roots alone", system, untrusted},
        // Without partial chains, the authority's own certificate is no root.
        {"its own certificate", authority().certificatePem(), untrusted},
        {"no root at all", "",
         "No root certificate is configured to trust the time-stamp authority "
         "http://tsa.test.invalid."},
        {"text that holds no certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
         "No root certificate is configured to trust the time-stamp authority http://tsa.test.invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningInput input;
        input.timeStamps = &authority();
        // Only a pointer is handed over, so the roots must live through the signing; they do, as
        // the table outlasts the loop.
        input.timeStampTrust = &c.roots;
        const Signing signing = sign(jpeg(), "jpeg", input);
        // Has to come before the look at the last character below, since back() on an empty string
        // is undefined.
        if (c.error.empty()) {
            EXPECT_GT(signing.result, 0) << signing.error;
            continue;
        }
        EXPECT_EQ(signing.result, -1);
        // A trailing "(" marks the expected text as a prefix. With the system's roots alone any
        // reason is accepted, while the case of another authority's root ends in "." and is
        // compared whole.
        if (c.error.back() == '(')
            EXPECT_EQ(signing.error.substr(0, c.error.size()), c.error) << signing.error;
        else
            EXPECT_EQ(signing.error, c.error);
        EXPECT_FALSE(carriesStore(signing.output, "jpeg"));
    }
}

TEST_F(C2paLibraryTimeStampTest, ThePaddingFillsEveryRoomATimeStampLeaves) {
    // Stamps of every length up to the largest that fits, which leave the padding every room from nothing to 300
    // bytes, and stamps around a padding of 64 KiB: the padding's CBOR head changes at 24, 256 and 65536 bytes. Each
    // store has the size of the store without a stamp.
    C2paBuilder builder;
    // The builder is filled directly and the store assembled without a signing, so thousands of
    // stamp lengths don't need an authority or a key.
    builder.definition = C2pa::ManifestDefinition::parse(minimalManifest().c_str());
    const C2pa::CertificateChain chain(StandInAuthority::sharedManifestSigner().chainPem());
    // Only sizes matter here, so a filler of the length a real signature would have is enough.
    const QByteArray signature(chain.signatureSize(), 's');
    C2pa::ManifestStoreBuilder store(builder, "image/png", chain);
    store.keepTimeStampRoom(16384);
    // The reference size has no stamp, so the kept room is all padding. A stamp must not change
    // it, because the space for the store is settled before the stamp is known.
    const qsizetype size = store.store(signature).size();
    int length = 16384 - 400;
    // Has no upper bound of its own: it goes on until a stamp no longer fits and the builder
    // throws, or a size differs and the assertion leaves the test. Near the end the padding
    // shrinks past the steps of its head. For example, 23 bytes take 24 with their head but 24
    // bytes take 26, so a room of 25 can't be filled by a byte string with the shortest head.
    for (;; ++length) {
        try {
            ASSERT_EQ(store.store(signature, QByteArray(length, 't')).size(), size) << "a stamp of " << length;
        } catch (const C2pa::C2paFailure& failure) {
            EXPECT_STREQ(failure.what(), "The time stamp is larger than the 16384 bytes the signature keeps for it.");
            break;
        }
    }
    // The length is now the first one refused. It must be at least 16321, so a stamp of 16320
    // bytes still fitted and at most 64 bytes went to something other than the stamp.
    EXPECT_GT(length, 16384 - 64) << "only the stamp's own CBOR is not padding";

    C2pa::ManifestStoreBuilder large(builder, "image/png", chain);
    // A larger room is needed here, since 16384 bytes can never leave a padding of 65536.
    large.keepTimeStampRoom(70000);
    const qsizetype largeSize = large.store(signature).size();
    // Tries the 81 lengths from 4424 to 4504. Around 4464 the padding comes near 65536 bytes,
    // where its CBOR head grows from three bytes to five; the margin of 40 on both sides allows
    // for the stamp's own CBOR.
    for (int stamp = 70000 - 65536 - 40; stamp <= 70000 - 65536 + 40; ++stamp)
        ASSERT_EQ(large.store(signature, QByteArray(stamp, 't')).size(), largeSize) << "a stamp of " << stamp;
}
