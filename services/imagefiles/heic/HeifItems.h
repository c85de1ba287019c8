#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSize>
#include <QtGlobal>

// The item tables of a HEIC file's meta box, as libheif 1.15 takes them (HeifBoxes reads them): each item's type,
// the references between items, the properties of each and where its data lie; and, for each coded picture, the size
// its coding allocates. Small enough to hold whole: the boxes are held to the items a photograph holds.
struct HeifItems {
    struct Extent {
        int method = 0; // 0 in the file, 1 in idat
        quint64 offset = 0;
        quint64 length = 0;
    };
    struct Reference {
        QByteArray type;
        quint32 from = 0;
        QList<quint32> to;
    };
    struct Property {
        QByteArray type;
        // The payload of the small ones read whole (the coding, size, transformations, pixel depths and auxiliary
        // type); empty for the others.
        QByteArray payload;
        bool whole = false;
    };
    // How a coded picture is coded, from its configuration and the parameter sets or sequence headers of its
    // configuration and its data.
    struct Coding {
        // The largest picture the coding allocates.
        QSize size;
        // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4.
        int chroma = 3;
        int bitDepth = 8;
        // The bytes handed to the decoder: the configuration's and the data.
        qint64 bytes = 0;
    };

    quint32 primary = 0;
    bool hasPrimary = false;
    quint64 items = 0;
    quint64 locations = 0;
    // The type of each item that has one (the first infe of its id, as libheif takes it).
    QHash<quint32, QByteArray> types;
    QList<Reference> references;
    QByteArray idat;
    // Properties by their index in ipco (from 1).
    QList<Property> properties;
    // The properties of each item (its first ipma entry, as libheif takes it), and where each item's data lie (every
    // extent of its first iloc entry, in order).
    QHash<quint32, QList<quint16>> associations;
    QHash<quint32, QList<Extent>> extents;
    qsizetype extentCount = 0;
    // The coded pictures (hvc1 and av01 items) whose coding was read.
    QHash<quint32, Coding> codings;
    // The first reference of each type from each item, and the alpha images of each item.
    QHash<QPair<quint32, QByteArray>, QList<quint32>> firstReferences;
    QHash<quint32, QList<quint32>> alphaImages;

    // Builds the look-ups below once the tables are read.
    void index();

    QList<quint16> propertiesOf(quint32 item) const { return associations.value(item); }
    // The item's properties of that type, in the order its entry lists them.
    QList<const Property*> propertiesOf(quint32 item, const char* type) const;
    // The first property of that type, null without one.
    const Property* firstOf(quint32 item, const char* type) const;
    // The size the item declares (its last ispe, as libheif takes it); invalid without one.
    QSize declaredSize(quint32 item) const;
    // The items the first reference of that type from the item names (libheif's get_references).
    QList<quint32> referencedBy(quint32 item, const char* type) const {
        return firstReferences.value({item, QByteArray(type)});
    }
    // The items that name this one in an auxl reference as alpha images of it (their last auxC states an alpha type),
    // as libheif attaches them; every one is counted, whether or not libheif finds its size the picture's.
    QList<quint32> alphaImagesOf(quint32 item) const { return alphaImages.value(item); }
};

// An item's data as libheif reads them: its extents laid end to end (an extent of length 0 holds nothing), read from
// the start on. Data built from other items' (construction method 2) are not followed.
class HeifItemData {
public:
    HeifItemData(QFile& file, const HeifItems& items, const QList<HeifItems::Extent>& extents);
    // The next `count` bytes, fewer where the data end.
    QByteArray read(qint64 count);
    // Passes over the next `count` bytes; false when the data end sooner.
    bool skip(quint64 count);
    // The bytes left.
    quint64 left() const;

private:
    quint64 lengthOf(const HeifItems::Extent& e) const;
    quint64 leftInExtent() const;
    void advance(quint64 count);

    QFile& file;
    const HeifItems& items;
    const QList<HeifItems::Extent>& extents;
    qsizetype extent = 0;
    quint64 within = 0;
};
