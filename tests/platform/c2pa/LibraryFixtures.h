#pragma once

#include "MemoryStream.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QStringList>

class StandInCertificate;
class StandInTimeStampAuthority;

#include <cstdint>
#include <string>

// Small files of each format, made by hand (the library reads only their structure), and signings of them through
// the C interface with the test chain.
namespace LibraryFixtures {

QByteArray jpeg(bool withExif = false);
QByteArray png();
// An RGB TIFF of 2 x 2 pixels with 8 bits per channel, in either byte order; odd adds a trailing byte, so that
// the file has an odd length.
QByteArray tiff(bool bigEndian = false, bool odd = false);

std::string minimalManifest();

// The pieces the fixtures are made of: a big-endian 32-bit number, a JPEG marker segment, a PNG chunk (its CRC left
// zero, which the library does not check) and a manifest store of manifest superboxes already encoded.
QByteArray be32(std::uint32_t value);
QByteArray segment(unsigned char marker, const QByteArray& payload);
QByteArray chunk(const char* type, const QByteArray& data);
QByteArray storeOf(const QList<QByteArray>& manifests);

struct Signing {
    int64_t result = -1;
    std::string error;
    QByteArray output;
    QByteArray store;
    int ingredientResult = -1;
    std::string ingredientError;
};

struct SigningInput {
    std::string manifest = minimalManifest();
    // The parent ingredient's file and its format text.
    QByteArray ingredient = "ingredient bytes";
    std::string ingredientFormat = "cr2";
    // The authority that time-stamps each signature, reached in-process; null for signatures without.
    const StandInTimeStampAuthority* timeStamps = nullptr;
    // The roots the authority must chain to; null for the authority's own root.
    const QByteArray* timeStampTrust = nullptr;
    // The roots a time stamp inside the ingredient's content credentials must chain to; null for none.
    const QByteArray* ingredientTimeStampTrust = nullptr;
    // The certificate that signs; null for the stand-ins' shared manifest signer.
    const StandInCertificate* certificate = nullptr;
    // Raised before the ingredient is added: the builder's cancel callback answers it.
    bool cancelled = false;
};

// Signs source with a certificate of the stand-ins' authority (its callback signs in memory) and a parent
// ingredient.
Signing sign(const QByteArray& source, const char* format, const SigningInput& input);
Signing sign(const QByteArray& source, const char* format, const std::string& manifest = minimalManifest());

// The last error text of the calling thread.
std::string lastError();

// The reader's answer for bytes of format, and the error text when there is no reader.
bool carriesStore(const QByteArray& bytes, const char* format, std::string* error = nullptr);

std::uint32_t u32be(const QByteArray& bytes, qsizetype at);

// The content of the CBOR box that follows the last description box labelled `label` in a store, which belongs to
// the active manifest (the labels of our stores carry no further fields, so the description ends with the
// label's zero); empty when there is none.
QByteArray cborAfterLabel(const QByteArray& store, const QByteArray& label);

// Signs the library's own PNG fixture with ingredient, a file of format, as its parent.
Signing signWithIngredient(const QByteArray& ingredient, const char* format, SigningInput input = {});

// The ingredient assertion of a signed store, the codes of the validation it records, and the explanation of the
// first status of a code.
QCborMap ingredientOf(const QByteArray& store);
QStringList recordedCodes(const QCborMap& ingredient);
QString explanationOf(const QCborMap& ingredient, const QString& code);

// The manifest superboxes of a store, in order.
QList<QByteArray> manifestsOf(const QByteArray& store);

} // namespace LibraryFixtures
