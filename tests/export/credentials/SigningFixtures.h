#pragma once

#include "C2paWrapper.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <string>

// Images, files and signings shared by the wrapper's tests and the signed-file checks.
namespace SigningFixtures {

// A small picture with gradients in all three channels, so that every pixel differs from its neighbours.
QImage picture(int width = 64, int height = 48);
// Writes picture() as "JPEG", "PNG" or "TIFF" (16 bits per channel) to path; false on failure.
bool writePicture(const QString& path, const QString& format);
// The file decoded to 16-bit RGBA, for comparing pixels before and after signing.
QImage decoded(const QString& path);

// The builder's manifest and ingredient JSON for an export of sourcePath into a file named title.
std::string manifestJson(const QString& sourcePath, const QString& title, const QString& format);
std::string ingredientJson(const QString& sourcePath);

// A signer over the test chain: each signature is made in memory with the chain's key.
C2paWrapper::CallbackSigner testSigner();

// Signs source into destination with the test chain, the source as ingredient, thumbnails made from it and the
// icon (a plain one when null); the exception's text on failure, empty on success.
QString sign(const QString& source, const QString& destination, const QImage& icon = {},
             const std::string& manifest = {});
// Signs input into destination as an export of ingredient does: the ingredient (which may carry content credentials
// of its own) is the parent, input the plain file written from it.
QString signExportOf(const QString& ingredient, const QString& input, const QString& destination);

QByteArray readAll(const QString& path);

} // namespace SigningFixtures
