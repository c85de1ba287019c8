/*
 * Decides which picture sizes a decode may give and builds the errors and colour description that
 * go back to libheif. A decoder asks admissible first and, when the answer is no, returns what
 * tooLarge words; tooLarge does not check the size itself. The refusals go through refusal, which
 * owns their text.
 */
#include "DecoderAdmission.h"

#include "HeifBoxes.h"
#include "reading/ImageLimits.h"

#include <string>

namespace DecoderAdmission {

namespace {

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

} // namespace

bool admissible(const QSize& admitted, const QSize& size) {
    if (admitted.isValid())
        return HeifBoxes::withinDeclared(size, admitted);
    // Validity comes first because a negative side would turn into a huge number as a quint64.
    return size.isValid() && ImageLimits::acceptable(quint64(size.width()), quint64(size.height()));
}

heif_error refusal(const QString& message) {
    // The error returned points into this string, so it has to outlive the call; one per thread
    // keeps concurrent decodes from overwriting each other's message.
    thread_local std::string text;
    text = message.toStdString();
    return {heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded, text.c_str()};
}

heif_error tooLarge(const QSize& admitted, const char* what, const QSize& size) {
    return refusal(
        admitted.isValid()
            ? QStringLiteral("%1 of %2 pixels, larger than the %3 the file declares")
                  .arg(QLatin1String(what), sizeText(size), sizeText(admitted))
            : QStringLiteral("%1 of %2 pixels, beyond the image limits").arg(QLatin1String(what), sizeText(size)));
}

heif_error beyondCount(int admitted) {
    return refusal(QStringLiteral("A picture beyond the %1 the file declares").arg(admitted));
}

heif_error describeColour(heif_image* image, uint16_t primaries, uint16_t transfer, uint16_t matrix, bool fullRange,
                          bool strict) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "No colour description"};
    // The three values are set before any result is looked at, so a lenient decode gets a warning
    // for each one refused, while a strict one stops at the first.
    const heif_error set[] = {
        heif_nclx_color_profile_set_color_primaries(nclx, primaries),
        heif_nclx_color_profile_set_transfer_characteristics(nclx, transfer),
        heif_nclx_color_profile_set_matrix_coefficients(nclx, matrix),
    };
    for (const heif_error& e : set) {
        if (e.code == heif_error_Ok)
            continue;
        if (strict) {
            heif_nclx_color_profile_free(nclx);
            return e;
        }
        heif_image_add_decoding_warning(image, e);
    }
    nclx->full_range_flag = uint8_t(fullRange);
    heif_image_set_nclx_color_profile(image, nclx);
    // The image has taken its own copy of the profile, so this one is freed here.
    heif_nclx_color_profile_free(nclx);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

} // namespace DecoderAdmission
