#include "UnnamedProfile.h"

#include "BuiltInSpaces.h"
#include "IccFile.h"

#include <QColorSpace>

namespace {

QString curveOf(const QColorSpace& space) {
    switch (space.transferFunction()) {
    case QColorSpace::TransferFunction::Linear:
        return QStringLiteral("linear");
    case QColorSpace::TransferFunction::Gamma:
        return QStringLiteral("gamma %1").arg(QString::number(space.gamma(), 'g', 3));
    case QColorSpace::TransferFunction::SRgb:
        return QStringLiteral("sRGB curve");
    case QColorSpace::TransferFunction::ProPhotoRgb:
        return QStringLiteral("ProPhoto curve");
    default:
        return QStringLiteral("custom curve");
    }
}

} // namespace

QString UnnamedProfile::describe(const QByteArray& icc) {
    const QByteArray data = IccFile::dataColorSpace(icc).trimmed();
    // Qt reads matrix-and-curve profiles, the only kind it makes.
    const QColorSpace space = icc.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(icc);
    if (space.isValid() && data == "GRAY")
        return QStringLiteral("Gray, ") + curveOf(space);
    if (space.isValid() && data == "RGB") {
        const BuiltInSpace* named = BuiltInSpaces::byPrimaries(space.primaries());
        const QString primaries =
            named ? BuiltInSpaces::name(*named) + QStringLiteral(" primaries") : QStringLiteral("Custom RGB");
        return primaries + QStringLiteral(", ") + curveOf(space);
    }
    return QStringLiteral("Embedded %1 profile")
        .arg(data == "GRAY" ? QStringLiteral("gray") : QString::fromLatin1(data));
}
