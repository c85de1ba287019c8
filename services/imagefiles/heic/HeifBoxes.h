#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

// What a HEIC file says of its primary image, read from its boxes before libheif parses the file: libheif reads every
// item a file lists, and decodes whatever an item is made of at the size the pictures code and the canvases declare,
// whatever the item itself declares. The boxes read are few and each is held to a bound: the item list (iinf), the
// primary item (pitm), the references between items (iref), where their data lie (iloc, idat) and their properties
// (ipco through ipma). Nothing the size of a picture is read.
//
// From them comes every decode libheif 1.15 makes of the primary image and of each of its thumbnail images
// (HeifDecode): every picture it decodes for it (the item's own, or every input of a grid, an overlay or an identity
// item, recursively, each derived item with its own canvas, with the alpha image of each), the size each is coded at
// (HEVC: the sequence parameter sets of its hvcC and of its data; AV1: the sequence headers of its av1C and of its
// data) and what libheif holds while it decodes them. A decode that passes the image limits, that a file could make
// two ways, or that cannot be bounded is refused with its reason.
//
// The boxes are taken as libheif 1.15 takes them, so that what is checked is what libheif decodes: the last meta box
// of the file, the first of each kind within it, an item's first entry in its ipma boxes, the first hvcC or av1C and
// the last ispe among its properties, its first iloc entry, an item's first dimg reference, every NAL unit behind a
// length of 4 bytes. A file that libheif and another reader could read two ways (two meta boxes, an item with two
// entries, two hvcC or two ispe, an hvcC stating lengths of another size) is refused.
class HeifBoxes {
public:
    // More items than any photograph holds: the tiles of a grid of the largest picture opened (2^28 pixels) in the
    // 512 x 512 tiles cameras write, twice over for the thumbnail, depth, gain and alpha images beside it.
    static constexpr quint32 maxItems = 2048;

    // One heif_decode_image of an item, as libheif 1.15 makes it.
    struct Decode {
        quint32 item = 0;
        // The most the picture it gives measures, its transformations applied (rotated a quarter, it is turned).
        QSize size;
        // The size the item declares, as libheif's handle tells it (turned as it is rotated).
        QSize declared;
        // The coded pictures it decodes, and the largest of them (the coded size, before any cropping).
        int pictures = 0;
        QSize largestPicture;
        // The most libheif holds at once while it decodes into its planes (the decoders' work, the canvases, the
        // pictures being converted or turned), the planes it gives included, in bytes.
        qint64 planarBytes = 0;
        // The planes it gives: RGB (or grey) and alpha, at one or two bytes a sample.
        qint64 planeBytes = 0;
        // The coded data of all its pictures, as the decoders are handed them.
        qint64 codedBytes = 0;
        bool alpha = false;
        bool grid = false;
        bool isValid() const { return pictures > 0 && size.isValid(); }
    };

    struct Primary {
        // Why libheif is not to be given the file, as a clause for the user; empty when it may be.
        QString refusal;
        // The decode of the primary image; not valid when the boxes do not tell (libheif then fails on its own, or
        // the reader refuses the file).
        Decode decode;
        // The size the primary image declares (decode.declared), at most what its decode gives; invalid when the
        // boxes do not tell.
        QSize size;
        // The thumbnail images of the primary image ('thmb' references to it), each with its own decode, in the
        // order the references list them.
        struct Thumbnail {
            quint32 item = 0;
            Decode decode;
        };
        QList<Thumbnail> thumbnails;
    };

    // The primary image of the file at path. A file whose boxes cannot be read is left to libheif (no refusal, no
    // size), which then fails on its own.
    static Primary read(const QString& path);

    // Whether a picture coded at `coded` is what an item declaring `declared` holds: HEVC codes whole blocks of up to
    // 64 x 64 and crops them to the size shown, so the coded size lies within the declared one rounded up to blocks.
    static bool withinDeclared(const QSize& coded, const QSize& declared);

    // The size an HEVC sequence parameter set (a whole NAL unit, its header first, or its first bytes) codes its
    // pictures at; invalid when the bytes do not tell, or are no such set.
    static QSize codedSize(const QByteArray& unit);
    // Whether the NAL unit (its header first) is a sequence parameter set.
    static bool isParameterSet(const QByteArray& unit);
};
