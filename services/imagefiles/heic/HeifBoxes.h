#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

// What a HEIC file says of its primary image, read from its boxes before libheif parses the file: libheif reads every
// item a file lists, and decodes a grid into planes of the size the grid declares, whatever the tiles hold. The boxes
// read are few and each is held to a bound: the item list (iinf), the primary item (pitm), its references (iref), where
// its data lie (iloc, idat, for the description of a grid or an overlay) and the size and coding of the primary image
// or of a grid's first tile (ispe, hvcC through ipma). Every HEVC picture is held to the size it declares: libheif
// decodes one at the size its sequence parameter sets code (in its hvcC, or among the NAL units of its data, whose
// headers are walked), whatever its ispe says. Nothing the size of the picture is read.
//
// The boxes are taken as libheif 1.15 takes them, so that what is checked is what libheif decodes: the last meta box
// of the file, the first of each kind within it, an item's first entry in its ipma boxes, the first hvcC and the last
// ispe among its properties, its first iloc entry, a grid's first dimg reference, every NAL unit behind a length of 4
// bytes. A file that libheif and another reader could read two ways (two meta boxes, an item with two entries, two
// hvcC or two ispe, an hvcC stating lengths of another size) is refused.
class HeifBoxes {
public:
    // More items than any photograph holds: the tiles of a grid of the largest picture opened (2^28 pixels) in the
    // 512 x 512 tiles cameras write, twice over for the thumbnail, depth, gain and alpha images beside it.
    static constexpr quint32 maxItems = 2048;

    struct Primary {
        // Why libheif is not to be given the file, as a clause for the user; empty when it may be.
        QString refusal;
        // The size the primary image is decoded at: the canvas of a grid or an overlay, else the image's own; invalid
        // when the boxes do not tell.
        QSize size;
        // How the primary image (a grid's first tile) is coded: the chroma format of hvcC (0 monochrome, 1 4:2:0,
        // 2 4:2:2, 3 4:4:4) and its luma bits; -1 and 0 when the boxes do not tell.
        int chroma = -1;
        int bitDepth = 0;
        bool grid = false;
        // The size of a grid's first tile (all are of one size); invalid for a picture that is no grid.
        QSize tileSize;
        // The size the primary item declares of itself (its ispe; a grid's may differ from its canvas), invalid
        // without one.
        QSize declared;
        // The largest picture one HEVC decode of the primary image codes, as declared: a tile of a grid (or a picture
        // an overlay or a derived image is made of), else the primary image itself; invalid when the boxes do not
        // tell.
        QSize pictureSize;
        // The thumbnail images of the primary image ('thmb' references to it), each item with the size its ispe gives
        // (invalid without one), in the order the references list them.
        struct Thumbnail {
            quint32 item = 0;
            QSize size;
        };
        QList<Thumbnail> thumbnails;

        // What libheif holds beside the RGB image it gives when it decodes the primary image: the planes it decodes
        // into, and for more than 8 bits the interleaved 16-bit image it converts through. Unknown coding counts as
        // 4:4:4 at 16 bits; 0 without a size.
        qint64 decodingBytes(bool alpha) const;
        // The planes a coded picture of `pixels` is decoded into, as its coding tells (unknown coding as 4:4:4 at 16
        // bits); the samples of 8 bits or fewer in a byte, deeper ones in two.
        qint64 planeBytes(qint64 pixels) const;
        // Bytes of one sample of the decoded picture: 1 up to 8 bits, else 2 (also when the coding is unknown).
        int sampleBytes() const { return bitDepth > 0 && bitDepth <= 8 ? 1 : 2; }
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
