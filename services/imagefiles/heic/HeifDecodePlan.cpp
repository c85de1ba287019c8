#include "HeifDecodePlan.h"

#include "ThreadedHevcDecoder.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <algorithm>

namespace {

// Derived items within derived items, deeper than any photograph's (a grid of tiles, an overlay of grids, each with
// its alpha image).
constexpr int kMaxDepth = 8;

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

qint64 area(const QSize& size) {
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

bool acceptable(const QSize& size) {
    return size.isValid() && ImageLimits::acceptable(quint64(size.width()), quint64(size.height()));
}

QString tooLarge(const QSize& size) {
    return ImageReadFailure::tooLarge(quint64(std::max(size.width(), 0)), quint64(std::max(size.height(), 0)));
}

// A big-endian field of `bytes` bytes at `at` of the description; false when it runs past its end.
bool field(const QByteArray& bytes, qsizetype& at, int size, quint64& value) {
    if (at + size > bytes.size())
        return false;
    value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at++));
    return true;
}

QSize sizeOf(quint64 width, quint64 height) {
    return QSize(int(std::min<quint64>(width, 0x7FFFFFFF)), int(std::min<quint64>(height, 0x7FFFFFFF)));
}

} // namespace

struct HeifDecodePlan::Node {
    // The most the picture measures, its transformations applied, and the size it declares, turned as it is.
    QSize size;
    QSize declared;
    int pictures = 0;
    QSize largest;
    qint64 peak = 0;
    qint64 planes = 0;
    qint64 coded = 0;
    int sampleBytes = 1;
    bool alpha = false;
    bool grid = false;
};

HeifDecodePlan::HeifDecodePlan(QFile& file, const HeifItems& items)
    : file(file)
    , items(items) {}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::refuse(const QString& reason) {
    if (why.isEmpty())
        why = reason;
    return std::nullopt;
}

std::optional<HeifBoxes::Decode> HeifDecodePlan::of(quint32 item) {
    onTheWay.clear();
    decoded.clear();
    codedData.clear();
    why.clear();
    const std::optional<Node> node = plan(item, Role::Picture, 0);
    if (!node)
        return std::nullopt;
    // Pictures of one image over the same bytes are one picture decoded many times: libheif decodes each in full.
    // Every extent counts, wherever it stands among an item's extents; one of no bytes holds nothing.
    std::sort(codedData.begin(), codedData.end(), [](const HeifItems::Extent& a, const HeifItems::Extent& b) {
        return a.method != b.method ? a.method < b.method : a.offset < b.offset;
    });
    for (qsizetype i = 1; i < codedData.size(); ++i)
        if (codedData[i].method == codedData[i - 1].method &&
            codedData[i].offset - codedData[i - 1].offset < codedData[i - 1].length) {
            refuse(node->grid ? QStringLiteral("the tiles of its grid share their data")
                              : QStringLiteral("the pictures it is made of share their data"));
            return std::nullopt;
        }
    if (!acceptable(node->size)) {
        refuse(tooLarge(node->size));
        return std::nullopt;
    }
    if (node->peak > ImageLimits::maxDecoderMemory) {
        refuse(ImageReadFailure::needsTooMuchMemory());
        return std::nullopt;
    }
    HeifBoxes::Decode decode;
    decode.item = item;
    decode.size = node->size;
    decode.declared = node->declared;
    decode.pictures = node->pictures;
    decode.largestPicture = node->largest;
    decode.planarBytes = node->peak;
    decode.planeBytes = node->planes;
    decode.codedBytes = node->coded;
    decode.alpha = node->alpha;
    decode.grid = node->grid;
    return decode;
}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::plan(quint32 item, Role role, int depth) {
    if (depth > kMaxDepth)
        return refuse(QStringLiteral("its pictures are made of others more deeply than any photograph's"));
    if (onTheWay.contains(item))
        return refuse(QStringLiteral("its picture %1 is made of itself").arg(item));
    if (decoded.contains(item))
        return refuse(QStringLiteral("its picture %1 is decoded more than once for one image").arg(item));
    // libheif 1.15 stops the whole program on a derived image made of an item the file does not hold.
    if (!items.types.contains(item))
        return refuse(QStringLiteral("its picture %1 is none of its items").arg(item));
    const QByteArray type = items.types.value(item);
    QSize declared = items.declaredSize(item);
    if (!declared.isValid())
        return refuse(QStringLiteral("its picture %1 declares no size").arg(item));
    decoded.insert(item);
    onTheWay.insert(item);
    std::optional<Node> node;
    if (type == "hvc1" || type == "av01")
        node = coded(item, role);
    else if (type == "grid")
        node = grid(item, declared, depth);
    else if (type == "iovl")
        node = overlay(item, declared, depth);
    else if (type == "iden")
        node = identity(item, declared, depth);
    else
        return refuse(QStringLiteral("its picture %1 is of a kind (%2) libheif does not decode")
                          .arg(item)
                          .arg(QString::fromLatin1(type.toHex())));
    onTheWay.remove(item);
    if (!node)
        return std::nullopt;

    // libheif turns the picture, mirrors it in place and crops it, in the order the properties list them: a turned or
    // cropped picture is a copy of it.
    bool turned = false;
    bool copied = false;
    for (const quint16 index : items.propertiesOf(item)) {
        if (index == 0 || index > items.properties.size())
            continue;
        const HeifItems::Property& property = items.properties.at(index - 1);
        if (property.type == "irot") {
            copied = true;
            if (!property.payload.isEmpty() && (quint8(property.payload.at(0)) & 1))
                turned = !turned;
        } else if (property.type == "clap") {
            copied = true;
        }
    }
    if (turned) {
        node->size.transpose();
        declared.transpose();
    }
    node->declared = declared;
    if (copied)
        node->peak = std::max(node->peak, 2 * node->planes);

    // Every item libheif decodes brings its alpha image, decoded after it, its plane then laid beside the picture's.
    for (const quint32 alphaItem : items.alphaImagesOf(item)) {
        const std::optional<Node> alpha = plan(alphaItem, Role::Alpha, depth + 1);
        if (!alpha)
            return std::nullopt;
        if (!HeifBoxes::withinDeclared(alpha->size, node->size) &&
            !HeifBoxes::withinDeclared(alpha->size, node->size.transposed()))
            return refuse(QStringLiteral("its alpha image %1 of %2 pixels is larger than its picture of %3")
                              .arg(alphaItem)
                              .arg(sizeText(alpha->size), sizeText(node->size)));
        node->peak = std::max(node->peak, node->planes + alpha->peak);
        node->planes += area(alpha->size) * alpha->sampleBytes;
        node->pictures += alpha->pictures;
        node->coded += alpha->coded;
        node->largest = node->largest.expandedTo(alpha->largest);
        node->alpha = true;
    }
    return node;
}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::coded(quint32 item, Role role) {
    const auto coding = items.codings.constFind(item);
    if (coding == items.codings.constEnd())
        return refuse(QStringLiteral("the coding of its picture %1 cannot be read").arg(item));
    if (!acceptable(coding->size))
        return refuse(tooLarge(coding->size));
    for (const HeifItems::Extent& extent : items.extents.value(item))
        if (extent.length > 0)
            codedData.append(extent);
    Node node;
    node.size = coding->size;
    node.pictures = 1;
    node.largest = coding->size;
    node.sampleBytes = coding->bitDepth > 8 ? 2 : 1;
    // As measured with libheif 1.15 and libde265 (8000 x 6000 of 4:2:0 in a 33 MB file held 237 MB at the peak, in a
    // 0.7 MB file 207 MB; 4000 x 3000 of 10 bits 112 MB), one of two moments holds the most: while the decoder works,
    // the coded data twice (libheif's and the decoder's), the decoder's picture and the copy it filters into, and its
    // own records of the picture's blocks; or while libheif converts, its data, its copy of the decoder's planes and
    // the planes of RGB. An alpha image is not converted.
    const qint64 pixels = area(coding->size);
    const qint64 quarters = coding->chroma == 0 ? 4 : coding->chroma == 1 ? 6 : coding->chroma == 2 ? 8 : 12;
    const qint64 planes = pixels * node.sampleBytes * quarters / 4;
    const qint64 data = coding->bytes;
    node.coded = data;
    const qint64 decoding = 2 * data + 2 * planes + pixels * 3 / 4;
    if (role == Role::Alpha) {
        node.peak = decoding;
        node.planes = planes;
    } else {
        const qint64 rgb = pixels * 3 * node.sampleBytes;
        node.peak = std::max(decoding, data + planes + rgb);
        node.planes = rgb;
    }
    return node;
}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::grid(quint32 item, const QSize& declared, int depth) {
    const QList<HeifItems::Extent> extents = items.extents.value(item);
    HeifItemData data(file, items, extents);
    const QByteArray description = data.read(12);
    qsizetype at = 0;
    quint64 version = 0, flags = 0, rows = 0, columns = 0, width = 0, height = 0;
    const int sizeBytes = description.size() > 1 && (quint8(description.at(1)) & 1) ? 4 : 2;
    if (description.size() < 8 || !field(description, at, 1, version) || !field(description, at, 1, flags) ||
        !field(description, at, 1, rows) || !field(description, at, 1, columns) ||
        !field(description, at, sizeBytes, width) || !field(description, at, sizeBytes, height))
        return refuse(QStringLiteral("the description of its grid %1 cannot be read").arg(item));
    ++rows;
    ++columns;
    const QSize canvas = sizeOf(width, height);
    if (canvas.isEmpty())
        return refuse(QStringLiteral("its grid %1 has a canvas of %2").arg(item).arg(sizeText(canvas)));
    if (!HeifBoxes::withinDeclared(canvas, declared))
        return refuse(QStringLiteral("its grid %1 makes a canvas of %2 pixels where it declares %3")
                          .arg(item)
                          .arg(sizeText(canvas), sizeText(declared)));
    if (!acceptable(canvas))
        return refuse(tooLarge(canvas));
    const QList<quint32> tiles = items.referencedBy(item, "dimg");
    if (quint64(tiles.size()) != rows * columns)
        return refuse(QStringLiteral("its grid %1 of %2 x %3 tiles names %4 pictures")
                          .arg(item)
                          .arg(columns)
                          .arg(rows)
                          .arg(tiles.size()));
    QSet<quint32> seen;
    for (const quint32 tile : tiles) {
        if (seen.contains(tile))
            return refuse(QStringLiteral("its grid names tile %1 more than once").arg(tile));
        seen.insert(tile);
    }
    Node node;
    node.size = canvas;
    node.grid = true;
    // libheif builds the canvas at the depth its pixi states, else at its first tile's.
    if (const HeifItems::Property* pixi = items.firstOf(item, "pixi"); pixi && pixi->payload.size() >= 6)
        node.sampleBytes = quint8(pixi->payload.at(5)) > 8 ? 2 : 1;
    qint64 largestTile = 0;
    QSize tileSize;
    for (const quint32 tile : tiles) {
        const std::optional<Node> piece = plan(tile, Role::Picture, depth + 1);
        if (!piece)
            return std::nullopt;
        if (!HeifBoxes::withinDeclared(piece->size, canvas))
            return refuse(QStringLiteral("its grid %1 of %2 pixels is made of a picture of %3")
                              .arg(item)
                              .arg(sizeText(canvas), sizeText(piece->size)));
        if (tileSize.isValid() && piece->declared != tileSize)
            return refuse(QStringLiteral("the tiles of its grid are not all of one size"));
        tileSize = piece->declared;
        largestTile = std::max(largestTile, piece->peak);
        node.pictures += piece->pictures;
        node.coded += piece->coded;
        node.largest = node.largest.expandedTo(piece->largest);
        node.sampleBytes = std::max(node.sampleBytes, piece->sampleBytes);
        node.alpha = node.alpha || piece->alpha;
    }
    // libheif lays the tiles side by side from the top left, each as large as the first: they cover the canvas, and
    // the last row and column reach past it by less than a tile.
    const qint64 across = qint64(columns) * tileSize.width();
    const qint64 down = qint64(rows) * tileSize.height();
    if (across < canvas.width() || down < canvas.height() || across - tileSize.width() >= canvas.width() ||
        down - tileSize.height() >= canvas.height())
        return refuse(QStringLiteral("its grid of %1 x %2 tiles of %3 x %4 pixels does not make its canvas of %5 x %6")
                          .arg(columns)
                          .arg(rows)
                          .arg(tileSize.width())
                          .arg(tileSize.height())
                          .arg(canvas.width())
                          .arg(canvas.height()));
    // The canvas in three planes of RGB (and one of alpha when a tile brings it), and the tiles decoded side by side,
    // as many at once as libheif starts threads for.
    node.planes = area(canvas) * node.sampleBytes * (node.alpha ? 4 : 3);
    const qint64 atOnce = std::min<qint64>(ThreadedHevcDecoder::workerThreads(), tiles.size());
    node.peak = node.planes + atOnce * largestTile;
    return node;
}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::overlay(quint32 item, const QSize& declared, int depth) {
    const QList<HeifItems::Extent> extents = items.extents.value(item);
    HeifItemData data(file, items, extents);
    const QByteArray description = data.read(2 + 8 + 8);
    qsizetype at = 0;
    quint64 version = 0, flags = 0, fill = 0, width = 0, height = 0;
    bool read = field(description, at, 1, version) && field(description, at, 1, flags) && version == 0;
    const int sizeBytes = (flags & 1) ? 4 : 2;
    for (int i = 0; i < 4 && read; ++i)
        read = field(description, at, 2, fill);
    read = read && field(description, at, sizeBytes, width) && field(description, at, sizeBytes, height);
    if (!read)
        return refuse(QStringLiteral("the description of its overlay %1 cannot be read").arg(item));
    const QSize canvas = sizeOf(width, height);
    if (canvas.isEmpty())
        return refuse(QStringLiteral("its overlay %1 has a canvas of %2").arg(item).arg(sizeText(canvas)));
    if (!HeifBoxes::withinDeclared(canvas, declared))
        return refuse(QStringLiteral("its overlay %1 makes a canvas of %2 pixels where it declares %3")
                          .arg(item)
                          .arg(sizeText(canvas), sizeText(declared)));
    if (!acceptable(canvas))
        return refuse(tooLarge(canvas));
    Node node;
    node.size = canvas;
    // The canvas in three planes of 8-bit RGB; each input decoded in its turn, then converted to RGB beside it.
    node.planes = area(canvas) * 3;
    qint64 largestInput = 0;
    for (const quint32 input : items.referencedBy(item, "dimg")) {
        const std::optional<Node> piece = plan(input, Role::Picture, depth + 1);
        if (!piece)
            return std::nullopt;
        if (!HeifBoxes::withinDeclared(piece->size, canvas))
            return refuse(QStringLiteral("its overlay %1 of %2 pixels is drawn from a picture of %3")
                              .arg(item)
                              .arg(sizeText(canvas), sizeText(piece->size)));
        largestInput = std::max({largestInput, piece->peak, 2 * piece->planes});
        node.pictures += piece->pictures;
        node.coded += piece->coded;
        node.largest = node.largest.expandedTo(piece->largest);
        node.grid = node.grid || piece->grid;
    }
    if (node.pictures == 0)
        return refuse(QStringLiteral("its overlay %1 is drawn from no picture").arg(item));
    node.peak = node.planes + largestInput;
    return node;
}

std::optional<HeifDecodePlan::Node> HeifDecodePlan::identity(quint32 item, const QSize& declared, int depth) {
    const QList<quint32> inputs = items.referencedBy(item, "dimg");
    if (inputs.size() != 1)
        return refuse(
            QStringLiteral("its picture %1 is made of %2 pictures, where it shows one").arg(item).arg(inputs.size()));
    std::optional<Node> node = plan(inputs.first(), Role::Picture, depth + 1);
    if (!node)
        return std::nullopt;
    if (!HeifBoxes::withinDeclared(node->size, declared) &&
        !HeifBoxes::withinDeclared(node->size, declared.transposed()))
        return refuse(QStringLiteral("its picture %1 declares %2 pixels and shows a picture of %3")
                          .arg(item)
                          .arg(sizeText(declared), sizeText(node->size)));
    return node;
}
