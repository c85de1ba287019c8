#pragma once

#include <QSize>
#include <QString>

#include <libheif/heif.h>

#include <cstdint>

// What the decoders libheif is given here (ThreadedHevcDecoder, Av1Decoder) share: the picture a decode may give,
// from the admission in force when its data are pushed, the refusals they answer libheif with, and the colour
// description of the stream they lay on the pictures they give.
namespace DecoderAdmission {

// Whether a picture of that size is one a decode admitted for `admitted` may give (within the image limits when
// nothing was admitted, `admitted` invalid).
bool admissible(const QSize& admitted, const QSize& size);

// The error libheif fails the decode with, the message kept for it until the thread's next refusal (libheif copies a
// plugin's message at once, on the thread that decodes).
heif_error refusal(const QString& message);
// Why a picture of that size is not one the decode may give: "<what> of W x H pixels, larger than ...".
heif_error tooLarge(const QSize& admitted, const char* what, const QSize& size);
// Why a picture beyond the count admitted is not decoded.
heif_error beyondCount(int admitted);

// The stream's colour description laid on the image (which libheif replaces by the file's own, when the file has
// one); values libheif does not know fail a strict decode and are a warning otherwise. Not OK when it failed: the
// image is then the caller's to release.
heif_error describeColour(heif_image* image, uint16_t primaries, uint16_t transfer, uint16_t matrix, bool fullRange,
                          bool strict);

} // namespace DecoderAdmission
