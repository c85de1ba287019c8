#include "HeifItems.h"

#include <QtEndian>

namespace {

// The auxiliary types libheif 1.15 takes for an alpha image.
bool isAlphaType(const QByteArray& auxType) {
    return auxType == "urn:mpeg:avc:2015:auxid:1" || auxType == "urn:mpeg:hevc:2015:auxid:1" ||
           auxType == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
}

// The type an auxC's payload states: a string after its version and flags.
QByteArray auxTypeOf(const QByteArray& payload) {
    if (payload.size() < 4)
        return {};
    const QByteArray text = payload.mid(4);
    const qsizetype end = text.indexOf('\0');
    return end < 0 ? text : text.left(end);
}

} // namespace

QList<const HeifItems::Property*> HeifItems::propertiesOf(quint32 item, const char* type) const {
    QList<const Property*> found;
    for (const quint16 index : associations.value(item))
        if (index > 0 && index <= properties.size() && properties.at(index - 1).type == type)
            found.append(&properties.at(index - 1));
    return found;
}

const HeifItems::Property* HeifItems::firstOf(quint32 item, const char* type) const {
    const QList<const Property*> found = propertiesOf(item, type);
    return found.isEmpty() ? nullptr : found.first();
}

QSize HeifItems::declaredSize(quint32 item) const {
    QSize size;
    for (const Property* ispe : propertiesOf(item, "ispe")) {
        if (ispe->payload.size() < 12)
            continue;
        size = QSize(int(qMin<quint32>(qFromBigEndian<quint32>(ispe->payload.constData() + 4), 0x7FFFFFFF)),
                     int(qMin<quint32>(qFromBigEndian<quint32>(ispe->payload.constData() + 8), 0x7FFFFFFF)));
    }
    return size;
}

void HeifItems::index() {
    firstReferences.clear();
    alphaImages.clear();
    for (const Reference& reference : std::as_const(references)) {
        if (!firstReferences.contains({reference.from, reference.type}))
            firstReferences.insert({reference.from, reference.type}, reference.to);
        if (reference.type != "auxl" || reference.to.size() != 1)
            continue;
        QList<quint32>& alphas = alphaImages[reference.to.first()];
        const QList<const Property*> auxC = propertiesOf(reference.from, "auxC");
        if (!alphas.contains(reference.from) && !auxC.isEmpty() && isAlphaType(auxTypeOf(auxC.last()->payload)))
            alphas.append(reference.from);
    }
}

HeifItemData::HeifItemData(QFile& file, const HeifItems& items, const QList<HeifItems::Extent>& extents)
    : file(file)
    , items(items)
    , extents(extents) {
    advance(0);
}

QByteArray HeifItemData::read(qint64 count) {
    QByteArray out;
    while (out.size() < count && extent < extents.size()) {
        const qint64 take = qMin(count - out.size(), qint64(leftInExtent()));
        const HeifItems::Extent& e = extents.at(extent);
        if (e.method == 1) {
            out += items.idat.mid(qsizetype(e.offset + within), qsizetype(take));
        } else if (e.method == 0 && file.seek(qint64(e.offset + within))) {
            out += file.read(take);
        } else {
            extent = extents.size();
            break;
        }
        advance(quint64(take));
    }
    return out;
}

bool HeifItemData::skip(quint64 count) {
    while (count > 0 && extent < extents.size()) {
        const quint64 take = qMin(count, leftInExtent());
        advance(take);
        count -= take;
    }
    return count == 0;
}

quint64 HeifItemData::left() const {
    quint64 bytes = extent < extents.size() ? leftInExtent() : 0;
    for (qsizetype e = extent + 1; e < extents.size(); ++e)
        bytes += lengthOf(extents.at(e));
    return bytes;
}

quint64 HeifItemData::lengthOf(const HeifItems::Extent& e) const {
    const quint64 end = e.method == 1 ? quint64(items.idat.size()) : quint64(file.size());
    if (e.method > 1 || e.offset > end)
        return 0;
    return qMin(e.length, end - e.offset);
}

quint64 HeifItemData::leftInExtent() const {
    return lengthOf(extents.at(extent)) - within;
}

void HeifItemData::advance(quint64 count) {
    within += count;
    while (extent < extents.size() && within >= lengthOf(extents.at(extent))) {
        within = 0;
        ++extent;
    }
}
