#pragma once

#include "HeifBoxes.h"
#include "HeifItems.h"

#include <QFile>
#include <QSet>
#include <QString>

#include <optional>

// Every picture libheif 1.15 decodes for one item, before any is decoded, as its decode_image_planar walks the items:
// a coded picture (hvc1, av01) at the size its coding allocates; a grid's canvas and each of its tiles, pasted side by
// side; an overlay's canvas and each of its inputs, one after another; an identity item's input; with every item its
// transformations (a turned picture is copied) and the alpha images that name it. What libheif holds meanwhile is
// counted as measured with libheif 1.15 and libde265: a grid's canvas at three planes of RGB, its tiles decoded as
// many at once as libheif decodes side by side, a coded picture's data, planes and conversion.
//
// Refused, with the reason: an item of no type libheif decodes; a decode whose pictures are made of one another,
// nest deeper than any photograph's, are decoded twice or share their data; an item that gives a larger picture than
// it declares (a canvas, or an identity item's input); an input larger than the canvas it is drawn into, or an alpha
// image larger than its picture; a grid whose tiles do not make its canvas; a canvas or picture beyond the image
// limits.
class HeifDecodePlan {
public:
    HeifDecodePlan(QFile& file, const HeifItems& items);

    // The decode of the item, or the reason it is refused (nullopt, `refusal` set).
    std::optional<HeifBoxes::Decode> of(quint32 item);
    const QString& refusal() const { return why; }

private:
    struct Node;
    enum class Role { Picture, Alpha };
    std::optional<Node> plan(quint32 item, Role role, int depth);
    std::optional<Node> coded(quint32 item, Role role);
    std::optional<Node> grid(quint32 item, const QSize& declared, int depth);
    std::optional<Node> overlay(quint32 item, const QSize& declared, int depth);
    std::optional<Node> identity(quint32 item, const QSize& declared, int depth);
    std::optional<Node> refuse(const QString& reason);

    QFile& file;
    const HeifItems& items;
    QSet<quint32> onTheWay;
    QSet<quint32> decoded;
    QList<HeifItems::Extent> codedData;
    QString why;
};
