// The signing certificates C2PA's certificate profile refuses, and those it accepts, each signing a store of its own:
// our validation of the store, our check of the chain before signing, and the C2PA reference implementation (where
// it is present) must give one verdict on each, under one code.
#include "ForgedSources.h"
#include "IndependentReaders.h"
#include "ManifestForge.h"
#include "MemoryStream.h"
#include "StandInAuthority.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <iostream>
#include <memory>

namespace {

using Request = StandInAuthority::Request;
using Signature = StandInAuthority::Signature;
using Use = StandInAuthority::Use;

// What our validation of a store finds of its signer's certificate: the code and explanation of each of its
// signingCredential findings but the trust ones.
QStringList credentialFindings(const QByteArray& png) {
    MemoryStream stream(png);
    char* json = c2pa_reader_validation_json("png", stream.stream(), nullptr);
    if (!json)
        return {QStringLiteral("no validation")};
    // Parsing makes its own copy of the content, so the library's string can be released straight
    // after.
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    c2pa_release_string(json);
    QStringList findings;
    for (const QJsonValue value : report.value(QStringLiteral("validation_status")).toArray()) {
        const QString code = value.toObject().value(QStringLiteral("code")).toString();
        // Both endings have to be tested: "signingCredential.untrusted" does not end with
        // ".trusted", since the dot is part of the ending. The trust findings are dropped because
        // they tell whether the root is known, not whether the certificate fits the profile.
        if (code.startsWith(QLatin1String("signingCredential.")) && !code.endsWith(QLatin1String(".untrusted")) &&
            !code.endsWith(QLatin1String(".trusted")))
            findings.append(code + QLatin1Char(' ') + value.toObject().value(QStringLiteral("explanation")).toString());
    }
    return findings;
}

// What our check before signing says of the chain: empty when it may sign.
QString signingCheck(const QByteArray& chainPem) {
    if (c2pa_signing_certificate_check(chainPem.constData()) == 0)
        return {};
    char* text = c2pa_error();
    // An empty result means the chain may sign, so a refusal that comes without a text gets a
    // placeholder; otherwise it would read as permission.
    const QString problem = text ? QString::fromUtf8(text) : QStringLiteral("(no reason)");
    c2pa_release_string(text);
    return problem;
}

} // namespace

// Works in two passes over the same table. The first issues a certificate for each case, signs a
// PNG with it and holds our two answers against the expected refusal; the second gives all the
// PNGs to the reference at once. The lists of files, findings, checks and verdicts run parallel to
// the table, so one index must mean the same case in all of them.
TEST(SigningCertificateProfile, OurValidationOurCheckAndTheReferenceGiveOneVerdictOnEachSigningCertificate) {
    // Taken once, so that the dates in the table are all counted from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const StandInAuthority authority("Certificate profile test root");
    ASSERT_TRUE(authority.isValid());
    Request expiredIntermediate{Use::Intermediate, "Expired intermediate authority"};
    // The window opened three years ago and closed yesterday, so the intermediate is expired
    // whenever the test runs. A control further down issues a good signing certificate from it and
    // expects no finding, as only the signing certificate's own dates should count there.
    expiredIntermediate.notBefore = now.addYears(-3);
    expiredIntermediate.notAfter = now.addDays(-1);
    // The request of one case keeps a bare pointer to this certificate, so it has to live until
    // the loop has issued that case.
    const std::unique_ptr<StandInCertificate> intermediate = authority.issue(expiredIntermediate);
    ASSERT_TRUE(intermediate);

    // Where the reference takes what the profile refuses, the profile holds: it is what every reader may ask.
    enum class Reference { Agrees, Accepts };
    // The check before signing judges no dates: the signing run judges them at the time it signs.
    enum class Judged { Always, AtSigning };
    // The defaults describe the common refusal: the reference agrees, the check before signing
    // refuses as well, and the code is signingCredential.invalid. A row spells out the later
    // fields only where it departs from that.
    struct Case {
        const char* what;
        Request request;
        // Looked for as a substring in both our validation's explanation and the check's message,
        // so the wording of the two must share this part.
        const char* refusal; // a part of what is wrong; null: the certificate may sign
        Reference reference = Reference::Agrees;
        Judged judged = Judged::Always;
        const char* code = "signingCredential.invalid";
    };
    // Starts from a request for a manifest signing certificate and applies one row's change to it.
    // The unchanged request is itself a control that must be accepted, which ties a refusal to the
    // change and not to the starting point.
    auto leaf = [](auto change) {
        Request request{Use::ManifestSigning, "Profile test signer"};
        change(request);
        return request;
    };
    // Refusals come first, then the controls with a null refusal. Several pairs mark a boundary
    // from both sides: an RSA key of 2047 bits is one short of the 2048 asked for and is refused,
    // while 3072 and 4096 pass. A new row may go anywhere, since the parallel lists are filled in
    // table order.
    const Case cases[] = {
        {"an RSA key of 1024 bits", leaf([](Request& r) { r.rsaBits = 1024; }),
         "RSA key has 1024 bits; C2PA asks for 2048 at least"},
        {"an RSA key of 2047 bits", leaf([](Request& r) { r.rsaBits = 2047; }), "RSA key has 2047 bits"},
        {"signed with SHA-1", leaf([](Request& r) { r.signature = Signature::Sha1; }),
         "signed with an algorithm C2PA does not allow (sha1WithRSAEncryption)"},
        {"signed with MD5", leaf([](Request& r) { r.signature = Signature::Md5; }),
         "signed with an algorithm C2PA does not allow (md5WithRSAEncryption)"},
        // The reference reads parameters left at their defaults (SHA-1) as no finding at all.
        {"signed with RSA-PSS over SHA-1", leaf([](Request& r) { r.signature = Signature::PssSha1; }),
         "RSA-PSS signature hashes with SHA-1", Reference::Accepts},
        {"without an Authority Key Identifier", leaf([](Request& r) { r.authorityKeyId = false; }),
         "no Authority Key Identifier"},
        // Readers ask it of a self-signed signer too.
        {"self-signed, without an Authority Key Identifier", leaf([](Request& r) {
             // A plain self-signed certificate is among the controls and passes, so it is the
             // missing identifier that is refused here, not the self-signing.
             r.selfSigned = true;
             r.authorityKeyId = false;
         }),
         "no Authority Key Identifier"},
        {"keyCertSign without the CA flag",
         leaf([](Request& r) { r.keyUsage = "critical,digitalSignature,keyCertSign"; }),
         "key usage allows signing certificates (keyCertSign) but it is no certificate authority's"},
        {"an EC key on secp256k1", leaf([](Request& r) { r.ecCurve = NID_secp256k1; }),
         "EC key is on a curve C2PA does not name (secp256k1)"},
        {"an EC key on brainpoolP256r1", leaf([](Request& r) { r.ecCurve = NID_brainpoolP256r1; }),
         "EC key is on a curve C2PA does not name (brainpoolP256r1)"},
        // A time-stamping certificate is no claim signer's, whatever the reference's list of usages takes.
        {"time stamping its only extended usage", leaf([](Request& r) { r.extendedKeyUsage = "timeStamping"; }),
         "extended key usage includes any usage, time stamping or OCSP signing", Reference::Accepts},
        // RFC 5280 lets no one use a certificate with a critical extension they do not know; C2PA's readers know
        // the profile's own, those of policies, names and paths, and where revocation is told.
        {"an unrecognised extension marked critical", leaf([](Request& r) {
             // The same extension with the same value, but not marked critical, is accepted among
             // the controls; the flag alone makes the difference.
             r.extraExtensions = {{"1.3.6.1.4.1.55555.1.1", "critical,DER:05:00"}};
         }),
         "an extension marked critical that is not recognised (1.3.6.1.4.1.55555.1.1)"},
        {"the freshest CRL marked critical", leaf([](Request& r) {
             // The library knows this extension by name, yet it must be refused as unrecognised
             // when critical, unlike the CRL distribution points among the controls.
             r.extraExtensions = {{"freshestCRL", "critical,URI:http://127.0.0.1/delta.crl"}};
         }),
         "an extension marked critical that is not recognised (2.5.29.46)"},
        {"a certificate authority's (CA:TRUE)", leaf([](Request& r) { r.basicConstraints = "critical,CA:TRUE"; }),
         "is a certificate authority's (CA:TRUE)"},
        {"X.509 version 1", leaf([](Request& r) { r.version = 1; }), "is of X.509 version 1; C2PA asks for version 3"},
        {"no key usage", leaf([](Request& r) { r.keyUsage = "-"; }), "has no key usage"},
        {"a key usage without digitalSignature", leaf([](Request& r) { r.keyUsage = "critical,nonRepudiation"; }),
         "key usage does not allow signing"},
        {"anyExtendedKeyUsage", leaf([](Request& r) { r.extendedKeyUsage = "anyExtendedKeyUsage"; }),
         "extended key usage includes any usage"},
        {"no extended key usage", leaf([](Request& r) { r.extendedKeyUsage = "-"; }), "has no extended key usage"},
        {"valid only from tomorrow", leaf([&](Request& r) { r.notBefore = now.addDays(1); }),
         "The signing certificate is not yet valid.", Reference::Agrees, Judged::AtSigning,
         "signingCredential.expired"},
        {"an EC key on P-224", leaf([](Request& r) { r.ecCurve = NID_secp224r1; }),
         "EC key is on a curve C2PA does not name (secp224r1)"},
        // Keys no claim signature of C2PA's is made with: the signature cannot match, and the key is told.
        {"a DSA key", leaf([](Request& r) { r.otherKey = EVP_PKEY_DSA; }),
         "key is of a kind C2PA does not sign claims with"},
        {"an Ed448 key", leaf([](Request& r) { r.otherKey = EVP_PKEY_ED448; }),
         "key is of a kind C2PA does not sign claims with"},
        // The controls.
        {"a good certificate", leaf([](Request&) {}), nullptr},
        {"an RSA key of 3072 bits", leaf([](Request& r) { r.rsaBits = 3072; }), nullptr},
        {"an RSA key of 4096 bits", leaf([](Request& r) { r.rsaBits = 4096; }), nullptr},
        {"an RSA public exponent of 3", leaf([](Request& r) { r.rsaExponent = 3; }), nullptr},
        {"an Ed25519 key", leaf([](Request& r) { r.otherKey = EVP_PKEY_ED25519; }), nullptr},
        {"an unrecognised extension not marked critical", leaf([](Request& r) {
             r.extraExtensions = {{"1.3.6.1.4.1.55555.1.1", "DER:05:00"}};
         }),
         nullptr},
        // Known to readers, though OpenSSL's own list of what it supports critical leaves both out.
        {"CRL distribution points and authority information access marked critical", leaf([](Request& r) {
             r.extraExtensions = {{"crlDistributionPoints", "critical,URI:http://127.0.0.1/ca.crl"},
                                  {"authorityInfoAccess", "critical,OCSP;URI:http://127.0.0.1/ocsp"}};
         }),
         nullptr},
        {"certificate policies and the extended key usage marked critical", leaf([](Request& r) {
             // Both extensions are critical in one certificate, so an empty list of findings
             // clears the two together.
             r.extraExtensions = {{"certificatePolicies", "critical,DER:30:07:30:05:06:03:2A:03:04"}};
             r.extendedKeyUsage = "critical,emailProtection";
         }),
         nullptr},
        {"extra key usages", leaf([](Request& r) {
             // digitalSignature stays in the list, as a key usage without it is refused above;
             // keyCertSign is left out, as it is refused without the CA flag.
             r.keyUsage = "critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment,keyAgreement";
             // Further usages beside emailProtection must do no harm, in contrast to
             // anyExtendedKeyUsage and timeStamping, which are refused above.
             r.extendedKeyUsage = "emailProtection,1.3.6.1.5.5.7.3.36,clientAuth,codeSigning";
         }),
         nullptr},
        {"key usage not marked critical", leaf([](Request& r) { r.keyUsage = "digitalSignature"; }), nullptr},
        {"issued by an intermediate that has expired", leaf([&](Request& r) { r.issuer = intermediate.get(); }),
         nullptr},
        {"valid past the end of its root", leaf([&](Request& r) { r.notAfter = now.addYears(25); }), nullptr},
        {"self-signed", leaf([](Request& r) { r.selfSigned = true; }), nullptr},
        {"signed with RSA-PSS over SHA-256", leaf([](Request& r) { r.signature = Signature::PssSha256; }), nullptr},
        {"an EC key on P-256", leaf([](Request& r) { r.ecCurve = NID_X9_62_prime256v1; }), nullptr},
        {"an EC key on P-384", leaf([](Request& r) { r.ecCurve = NID_secp384r1; }), nullptr},
        {"an EC key on P-521", leaf([](Request& r) { r.ecCurve = NID_secp521r1; }), nullptr},
    };

    // Declared outside the loop because the folder is deleted with this object, and the reference
    // reads the files only after the loop has ended.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList files;
    QList<QStringList> ours;
    QStringList checks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A certificate that cannot be issued ends the whole test: going on without it would leave
        // the parallel lists one entry short.
        const std::unique_ptr<StandInCertificate> certificate = authority.issue(c.request);
        ASSERT_TRUE(certificate);
        const ManifestForge::Signer signer = ManifestForge::chainSignerOf(*certificate);
        ManifestForge::Manifest manifest = ForgedSources::original();
        // The manifest holds only a pointer to the signer, which therefore has to outlive the
        // forging of the PNG below.
        manifest.signer = &signer;
        const QByteArray png = ManifestForge::png({}, manifest).png;
        // The size is read before the append, so the first case is written to 0.png and the number
        // in a file's name is its case's index.
        files.append(folder.filePath(QStringLiteral("%1.png").arg(files.size())));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        // Closing flushes what is still buffered, so the reference later finds the complete file.
        file.close();

        // Our validation reads the same bytes that were just written for the reference, so the two
        // verdicts are about one and the same store.
        ours.append(credentialFindings(png));
        // This check sees only the chain in PEM, not the PNG: it has to reach its answer before
        // anything is signed.
        checks.append(signingCheck(certificate->chainPem()));
        if (c.refusal) {
            const QString found = ours.last().join(QLatin1String(" | "));
            // Exactly one finding is asked for, so a certificate changed in one way must not be
            // reported for a second reason too.
            EXPECT_EQ(ours.last().size(), 1) << found.toStdString();
            // The space belongs to the comparison: credentialFindings puts one between code and
            // explanation, so a longer code that merely begins with the expected one does not
            // match.
            EXPECT_TRUE(found.startsWith(QLatin1String(c.code) + QLatin1Char(' '))) << found.toStdString();
            EXPECT_TRUE(found.contains(QLatin1String(c.refusal))) << found.toStdString();
            // A certificate valid only from tomorrow shows the split: our validation reports it as
            // signingCredential.expired, while the check before signing must stay silent.
            if (c.judged == Judged::Always)
                EXPECT_TRUE(checks.last().contains(QLatin1String(c.refusal))) << checks.last().toStdString();
            else
                EXPECT_EQ(checks.last(), QString());
        } else {
            EXPECT_EQ(ours.last(), QStringList());
            EXPECT_EQ(checks.last(), QString());
        }
    }

    // The skip comes after our own expectations, so they are tested even where the reference is
    // not available, and a failure among them still fails the test.
    if (const QString unavailable = IndependentReaders::referenceUnavailable(); !unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QString failure;
    const QList<IndependentReaders::ReferenceVerdict> verdicts = IndependentReaders::referenceVerdicts(files, &failure);
    // The loop below indexes the verdicts by case, so a missing one must stop the test before it
    // reads past the end or pairs a verdict with the wrong case.
    ASSERT_EQ(verdicts.size(), files.size()) << failure.toStdString();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const IndependentReaders::ReferenceVerdict& verdict = verdicts[i];
        // The other branch takes the controls and also the refusals marked Accepts. RSA-PSS over
        // SHA-1, for one, must have been refused by us above and is still expected to come out
        // Intact here.
        if (c.refusal && c.reference == Reference::Agrees) {
            EXPECT_TRUE(verdict.failures.contains(QLatin1String(c.code)))
                << verdict.failures.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(verdict.validationState, QLatin1String("Invalid"));
        } else {
            EXPECT_EQ(IndependentReaders::verdictOf(verdict), IndependentReaders::Verdict::Intact)
                << verdict.failures.join(QLatin1Char(' ')).toStdString();
        }
        // Printed for each case whether or not it passed, so the three answers can be compared
        // side by side in the log.
        std::cout << c.what << ": ours " << (ours[i].isEmpty() ? "valid" : ours[i].join(" | ").toStdString())
                  << "; before signing " << (checks[i].isEmpty() ? "may sign" : checks[i].toStdString())
                  << "; reference " << verdict.validationState.toStdString() << " ("
                  << verdict.failures.join(QLatin1Char(' ')).toStdString() << ")\n";
    }
}
