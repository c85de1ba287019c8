#include "AssetSigner.h"

#include "AssetEmbedding.h"
#include "C2paFailure.h"
#include "DigestAside.h"
#include "LastError.h"
#include "ManifestStoreBuilder.h"
#include "StreamReader.h"
#include "TimeStampRequest.h"

#include <utility>

namespace C2pa {

namespace {

// Room kept in the signature for a time stamp: a TimeStampResp with the authority's certificate and a chain of
// a few more fits with a good margin. A reply that does not fit could not be embedded, so none larger is taken.
constexpr int kTimeStampRoom = 16384;
constexpr uintptr_t kMaxTimeStampReply = kTimeStampRoom;

// Where the Store piece lies in the signed file: start and length.
std::pair<std::int64_t, std::int64_t> storeRange(const std::vector<Piece>& pieces) {
    std::int64_t at = 0;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Store)
            return {at, piece.length};
        at += piece.length;
    }
    throw C2paFailure("The file layout has no place for the manifest store.");
}

void writeAll(C2paStream* destination, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const intptr_t n =
            destination->write(destination->context, reinterpret_cast<const uint8_t*>(bytes.constData() + done),
                               intptr_t(bytes.size() - done));
        if (n <= 0)
            throw C2paFailure("Writing the signed file failed.");
        done += qsizetype(n);
    }
}

void seekTo(C2paStream* destination, std::int64_t at) {
    if (destination->seek(destination->context, intptr_t(at), C2paSeekStart) != intptr_t(at))
        throw C2paFailure("The destination stream cannot be repositioned.");
}

// Writes every piece, the store as given, and hashes the pieces outside the store as they go: on a thread of its
// own, so that the hash, the longest part of the pass, takes no time from the reading and writing.
QByteArray writePieces(const std::vector<Piece>& pieces, const StreamReader& source, C2paStream* destination,
                       const QByteArray& wrappedStore) {
    DigestAside hash(Digest::Algorithm::Sha256);
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Source:
            source.forEachBlock(piece.sourceOffset, piece.length, [&](const QByteArray& block) {
                hash.addData(block);
                writeAll(destination, block);
            });
            break;
        case Piece::Bytes:
            hash.addData(piece.bytes);
            writeAll(destination, piece.bytes);
            break;
        case Piece::Store:
            writeAll(destination, wrappedStore);
            break;
        }
    }
    return hash.result();
}

} // namespace

AssetSigner::AssetSigner(const C2paBuilder& builder, const C2paSigner& signer)
    : builder(builder)
    , signer(signer) {}

QByteArray AssetSigner::signature(const QByteArray& toBeSigned) const {
    const int size = signer.chain->signatureSize();
    QByteArray signature(size, '\0');
    LastError::clear();
    const intptr_t length = signer.callback(
        signer.context, reinterpret_cast<const unsigned char*>(toBeSigned.constData()), uintptr_t(toBeSigned.size()),
        reinterpret_cast<unsigned char*>(signature.data()), uintptr_t(size));
    if (length < 0)
        throw C2paFailure(LastError::empty() ? std::string("The signing callback failed.") : LastError::text());
    if (length > size)
        throw C2paFailure("The signing callback reported more bytes than it had room for.");
    if (length != size)
        throw C2paFailure("The signature has the wrong length for the signing key.");
    if (!signer.chain->verifies(toBeSigned, signature))
        throw C2paFailure("The signature does not match the signing certificate.");
    return signature;
}

QByteArray AssetSigner::timeStamp(const QByteArray& covered) const {
    const TimeStampRequest request(covered);
    QByteArray reply(qsizetype(kMaxTimeStampReply), Qt::Uninitialized);
    LastError::clear();
    const intptr_t length = signer.timeStampCallback(
        signer.context, signer.timeStampAuthorityUrl.c_str(),
        reinterpret_cast<const unsigned char*>(request.query().constData()), uintptr_t(request.query().size()),
        reinterpret_cast<unsigned char*>(reply.data()), kMaxTimeStampReply);
    if (length < 0)
        throw C2paFailure(LastError::empty() ? std::string("The time-stamp authority could not be asked.")
                                             : LastError::text());
    if (uintptr_t(length) > kMaxTimeStampReply)
        throw C2paFailure("The time-stamp callback reported more bytes than it had room for.");
    reply.truncate(qsizetype(length));
    return request.accepted(reply, QByteArray::fromStdString(signer.timeStampTrust),
                            TimeStampRequest::authorityOf(signer.timeStampAuthorityUrl));
}

QByteArray AssetSigner::sign(AssetFormat format, C2paStream* source, C2paStream* destination) const {
    if (!destination || !destination->write || !destination->seek)
        throw C2paFailure("The destination stream cannot be written.");
    const StreamReader reader(source);
    const std::unique_ptr<AssetEmbedding> embedding = AssetEmbedding::inspect(format, reader);
    ManifestStoreBuilder store(builder, mediaType(format), *signer.chain);
    const bool stamped = !signer.timeStampAuthorityUrl.empty();
    // A time stamp that could never be asked for or trusted refuses the signing before anything is read or written.
    if (stamped && !signer.timeStampCallback)
        throw C2paFailure("The signer names a time-stamp authority but has no way to reach it.");
    if (stamped && signer.timeStampTrust.empty())
        throw C2paFailure("No root certificate is configured to trust the time-stamp authority " +
                          TimeStampRequest::authorityOf(signer.timeStampAuthorityUrl) + ".");
    if (stamped)
        store.keepTimeStampRoom(kTimeStampRoom);
    const QByteArray placeholder(signer.chain->signatureSize(), '\0');

    // The exclusion's numbers are part of the store whose size they give; a few rounds settle them.
    std::pair<std::int64_t, std::int64_t> range{0, 0};
    std::vector<Piece> pieces;
    std::int64_t storeSize = 0;
    for (int round = 0;; ++round) {
        if (round == 8)
            throw C2paFailure("The manifest store's size does not settle.");
        store.setHardBinding(range.first, range.second, QByteArray(32, '\0'));
        storeSize = store.store(placeholder).size();
        if (storeSize > 0xFFFFFFF0LL)
            throw C2paFailure("The manifest store is too large.");
        pieces = embedding->layout(storeSize);
        const auto found = storeRange(pieces);
        if (found == range)
            break;
        range = found;
    }

    // The destination is written in the same pass that hashes the pieces, the store's place held by zeros: the file
    // then holds exactly the bytes the signature covers, and the source is read once. The signed store goes over
    // the zeros at the end. A failure after this pass leaves the destination without a store; the caller throws it
    // away.
    seekTo(destination, 0);
    const QByteArray hash = writePieces(pieces, reader, destination, QByteArray(qsizetype(range.second), '\0'));
    store.setHardBinding(range.first, range.second, hash);
    // The time stamp covers the finished claim and is asked for first: an authority that fails costs no request
    // to the signing service.
    const QByteArray stamp = stamped ? timeStamp(store.timeStamped()) : QByteArray();
    const QByteArray signedStore = store.store(signature(store.toBeSigned()), stamp);
    if (signedStore.size() != storeSize)
        throw C2paFailure("The signed manifest store changed its size.");
    const QByteArray wrapped = embedding->wrapStore(signedStore);
    if (wrapped.size() != range.second)
        throw C2paFailure("The embedded manifest store has the wrong size.");

    seekTo(destination, range.first);
    writeAll(destination, wrapped);
    if (destination->flush && destination->flush(destination->context) != 0)
        throw C2paFailure("Writing the signed file failed.");
    return signedStore;
}

} // namespace C2pa
