// In-place pixel operations of tCM_ColorImage on 8- and 16-bit samples (and, for invert, floats),
// and the uncompressed PSD writer.

#include "tCM_BezierLut.h"
#include "tCM_ColorImage.h"
#include "tCM_SaveFileCommit.h"
#include "tCM_Spline1.h"

#include <QByteArray>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

double readSample(const tCM_ColorImageIF& image, int row, int column, int channel) {
    const void* p = image.data(row, column, channel);
    return image.isByteEntry() ? *static_cast<const unsigned char*>(p) : *static_cast<const unsigned short*>(p);
}

// Rounded half away from zero and clamped to 0..max, so that a curve that overshoots 1 (or a NaN from a
// caller's factor) cannot wrap around into the low bits of the sample.
void writeSample(tCM_ColorImageIF& image, int row, int column, int channel, double value, double max) {
    const double v = std::isnan(value) ? 0.0 : std::clamp(std::round(value), 0.0, max);
    void* p = image.data(row, column, channel);
    if (image.isByteEntry()) {
        *static_cast<unsigned char*>(p) = static_cast<unsigned char>(v);
    } else {
        *static_cast<unsigned short*>(p) = static_cast<unsigned short>(v);
    }
}

double maxValue(int bits) {
    return std::ldexp(1.0, bits) - 1.0;
}

void putBigEndian(QByteArray& out, quint32 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(char((value >> (8 * i)) & 0xff));
    }
}

// PSD limits (version 1 files): 1..56 channels, 1..30000 pixels per side.
constexpr int kPsdMaxChannels = 56;
constexpr int kPsdMaxSide = 30000;

} // namespace

bool tCM_ColorImage::saveAsPSD(const QString& path) const {
    const int channelCount = channels();
    if (!isByteEntry() && !isWordEntry()) {
        return false; // PSD holds 8- and 16-bit integer samples here; 32-bit floats are refused
    }
    if (channelCount < 1 || channelCount > kPsdMaxChannels || width() < 1 || height() < 1 || width() > kPsdMaxSide ||
        height() > kPsdMaxSide) {
        return false;
    }
    const bool deep = isWordEntry();
    quint16 mode;
    // Two channels are grey with one extra channel (PSD readers take multichannel files only from
    // three channels on); five and more have no mode but multichannel.
    if (channelCount <= 2) {
        mode = 1; // grayscale
    } else if (channelCount == 3) {
        mode = 3; // RGB
    } else if (channelCount == 4) {
        mode = 4; // CMYK
    } else {
        mode = 7; // multichannel
    }

    QByteArray header;
    header.append("8BPS", 4);
    putBigEndian(header, 1, 2);
    header.append(QByteArray(6, '\0'));
    putBigEndian(header, static_cast<quint32>(channelCount), 2);
    putBigEndian(header, static_cast<quint32>(height()), 4);
    putBigEndian(header, static_cast<quint32>(width()), 4);
    putBigEndian(header, deep ? 16 : 8, 2);
    putBigEndian(header, mode, 2);
    putBigEndian(header, 0, 4); // colour-mode data
    putBigEndian(header, 0, 4); // image resources
    putBigEndian(header, 0, 4); // layer and mask information
    putBigEndian(header, 0, 2); // raw data

    // Written to a temporary file and renamed into place only when every byte got to disk, so that a
    // failed save (a full disk) neither reports success nor destroys an existing file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size()) {
        return false;
    }
    const int shift = deep ? 16 - bitsPerChannel() : 0;
    QByteArray plane;
    plane.reserve(qsizetype(width()) * height() * (deep ? 2 : 1));
    for (int k = 0; k < channelCount; ++k) {
        plane.clear();
        for (int row = 0; row < height(); ++row) {
            for (int column = 0; column < width(); ++column) {
                const void* p = data(row, column, k);
                if (deep) {
                    const quint32 v = (quint32(*static_cast<const unsigned short*>(p)) << shift) & 0xffff;
                    putBigEndian(plane, v, 2);
                } else {
                    plane.append(char(*static_cast<const unsigned char*>(p)));
                }
            }
        }
        if (file.write(plane) != plane.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return tCM_commitSaveFile(file);
}

bool tCM_ColorImage::applyNeutralizeAndGamma(double* neutralFactors, const tCM_BezierLut* curve,
                                             const tCM_Spline1* spline, double gamma, double gain) {
    if (!isByteEntry() && !isWordEntry()) {
        return false;
    }
    const double max = maxValue(bitsPerChannel());
    const bool power = gamma > 0.0 && 1.0 / gamma != 1.0;
    const double exponent = power ? 1.0 / gamma : 1.0;
    const bool scale = gain != 1.0 && gain != 0.0;
    for (int row = 0; row < height(); ++row) {
        for (int column = 0; column < width(); ++column) {
            for (int k = 0; k < channels(); ++k) {
                double v = readSample(*this, row, column, k) / max;
                if (neutralFactors) {
                    v = std::min(v * neutralFactors[k], 1.0);
                }
                if (curve) {
                    v = curve->apply(v);
                } else if (spline) {
                    v = spline->apply(v, 1.0);
                } else if (power) {
                    v = std::pow(v, exponent);
                }
                if (scale) {
                    v = std::min(v * gain, 1.0);
                }
                writeSample(*this, row, column, k, v * max, max);
            }
        }
    }
    return true;
}

bool tCM_ColorImage::applyShadingCorrection(const tCM_ColorImageIF& shading, double level, int channel) {
    if (channel < 0 || !(level > 0.0) || channel >= shading.channels() || shading.width() != width() ||
        shading.height() != height() || shading.channels() != channels()) {
        return false;
    }
    const double shadingMax = maxValue(shading.bitsPerChannel());
    const double max = maxValue(bitsPerChannel());
    for (int row = 0; row < height(); ++row) {
        for (int column = 0; column < width(); ++column) {
            if (!shading.isByteEntry() && !shading.isWordEntry()) {
                return false;
            }
            const double u = readSample(shading, row, column, channel) / shadingMax / level;
            for (int k = 0; k < channels(); ++k) {
                if (!isByteEntry() && !isWordEntry()) {
                    return false;
                }
                const double v = readSample(*this, row, column, k);
                writeSample(*this, row, column, k, u > 0.0 ? std::min(v / u, max) : v, max);
            }
        }
    }
    return true;
}

bool tCM_ColorImage::autoWhiteBalance(double* factors) const {
    return autoWhiteBalance(factors, 0.0, 1.0, 0.0, 1.0);
}

bool tCM_ColorImage::autoWhiteBalance(double* factors, double left, double right, double top, double bottom) const {
    const double bounds[4] = {width() * left, width() * right, height() * top, height() * bottom};
    int rounded[4];
    for (int i = 0; i < 4; ++i) {
        // A NaN or a fraction far outside the image has no integer bound.
        if (!std::isfinite(bounds[i]) || std::fabs(bounds[i]) > 2e9) {
            return false;
        }
        rounded[i] = static_cast<int>(std::round(bounds[i]));
    }
    return autoWhiteBalance(factors, rounded[0], rounded[1], rounded[2], rounded[3]);
}

bool tCM_ColorImage::autoWhiteBalance(double* factors, int left, int right, int top, int bottom) const {
    if (!factors || colorSpace() != tCM_ColorProfileIF::cs_RGB || channels() < 3) {
        return false;
    }
    const int x0 = std::max(left, 0), x1 = std::min(right, width());
    const int y0 = std::max(top, 0), y1 = std::min(bottom, height());
    if (x0 >= x1 || y0 >= y1) {
        return false;
    }
    if (!isByteEntry() && !isWordEntry()) {
        return false;
    }
    const double scale = isByteEntry() ? 255.0 : 65535.0;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int row = y0; row < y1; ++row) {
        for (int column = x0; column < x1; ++column) {
            for (int k = 0; k < 3; ++k) {
                sum[k] += readSample(*this, row, column, k) / scale;
            }
        }
    }
    if (!(sum[0] > 0.0) || !(sum[1] > 0.0) || !(sum[2] > 0.0)) {
        return false;
    }
    const double mean = (sum[0] + sum[1] + sum[2]) / 3.0;
    for (int k = 0; k < 3; ++k) {
        factors[k] = mean / sum[k];
    }
    return true;
}

namespace {

bool convertLab(tCM_ColorImage& image, bool toIcc) {
    if (image.channels() < 3) {
        return false;
    }
    if (image.width() <= 0 || image.height() <= 0) {
        return true;
    }
    if (!image.isByteEntry() && !image.isWordEntry()) {
        return false;
    }
    const bool bytes = image.isByteEntry();
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            if (bytes) {
                for (int k = 1; k < 3; ++k) {
                    auto* p = static_cast<unsigned char*>(image.data(row, column, k));
                    *p = static_cast<unsigned char>(*p - 128);
                }
                continue;
            }
            auto* L = static_cast<unsigned short*>(image.data(row, column, 0));
            const double scaled = toIcc ? std::round(*L * 65280.0 / 65535.0) : std::round(*L * 65535.0 / 65280.0);
            *L = static_cast<unsigned short>(std::min(scaled, 65535.0));
            for (int k = 1; k < 3; ++k) {
                auto* p = static_cast<unsigned short*>(image.data(row, column, k));
                *p = static_cast<unsigned short>(*p + 0x8000);
            }
        }
    }
    return true;
}

} // namespace

bool tCM_ColorImage::convertLab_CIE2ICC() {
    return convertLab(*this, true);
}

bool tCM_ColorImage::convertLab_ICC2CIE() {
    return convertLab(*this, false);
}

bool tCM_ColorImage::invert(int firstChannel, int lastChannel) {
    if (lastChannel < 0) {
        lastChannel = channels() - 1;
    }
    if (firstChannel < 0 || lastChannel < firstChannel || lastChannel >= channels()) {
        return false;
    }
    const bool isFloat = bitsPerChannel() == 32;
    if (!isByteEntry() && !isWordEntry() && !isFloat) {
        return width() <= 0 || height() <= 0;
    }
    for (int row = 0; row < height(); ++row) {
        for (int column = 0; column < width(); ++column) {
            for (int k = firstChannel; k <= lastChannel; ++k) {
                void* p = data(row, column, k);
                if (isByteEntry()) {
                    auto* b = static_cast<unsigned char*>(p);
                    *b = static_cast<unsigned char>(~*b);
                } else if (isWordEntry()) {
                    auto* w = static_cast<unsigned short*>(p);
                    *w = static_cast<unsigned short>(65535 - *w);
                } else {
                    auto* f = static_cast<float*>(p);
                    *f = 1.0f - *f;
                }
            }
        }
    }
    return true;
}
