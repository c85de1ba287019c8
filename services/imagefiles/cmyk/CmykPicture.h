#pragma once

#include "CmykSamples.h"

#include <QImage>
#include <QImageIOHandler>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_ColorProfileIF;
class tCM_ImageMatchIF;

// The picture CMYK samples become, made a band of rows at a time as they are read: an RGB32 picture, each band
// converted, relative colorimetric, through one conversion made for the whole picture (tCM_ImageMatchIF), so that
// the picture is the one a conversion of all its samples at once gives; or the inks themselves at 8 bits
// (CmykInks), 16-bit samples rounded as the engine rounds them. Either is put where the file's orientation turns
// it, as Qt's readers turn a picture. Room for the picture is made when its first band comes, so that a file whose data
// ends at once never reserves the size it declares. A picture that is not turned is converted straight into its own
// rows; a turned one a few rows at a time, each piece put in place as soon as it is converted: it too is held once.
class CmykPicture {
public:
    // Samples in the CMYK profile `from`, converted into the RGB profile `into`; both must outlive this.
    CmykPicture(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& into, QImageIOHandler::Transformations turn);
    // The inks kept, unconverted: moved into the picture, 16-bit samples reduced to 8 bits.
    explicit CmykPicture(QImageIOHandler::Transformations turn);
    // Converted rows handed on instead of kept, for a reader that holds less than the picture: each band, once
    // converted, comes to `rows` as the first `count` rows of a picture of its own (reused for the next band), rows
    // first .. first + count - 1 of the picture in stored order; false from it stops the adding. The picture is never
    // made: take() gives nothing.
    using Rows = std::function<bool(const QImage& converted, int first, int count)>;
    CmykPicture(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& into, Rows rows);
    ~CmykPicture();
    CmykPicture(const CmykPicture&) = delete;
    CmykPicture& operator=(const CmykPicture&) = delete;

    // Rows first .. first + band.height - 1 of a picture `height` rows tall, each band.width pixels wide, the bands
    // coming from the top in order. False, and nothing more is taken, when a band does not follow the one before,
    // or the picture or its conversion cannot be made; then failure() tells why when the reason is the memory.
    bool add(const CmykSamples& band, int first, int height);
    // The picture, once all its rows were added; null otherwise.
    QImage take();
    const QString& failure() const { return m_failure; }

private:
    bool begin(const CmykSamples& band, int height);
    bool convert(const CmykSamples& band, int first);
    // The first `rows` rows of a piece converted from stored rows first .. into the picture's pixels where the turn
    // puts them.
    void place(const QImage& converted, int first, int rows, QRgb* pixels) const;
    // The pieces of a turned picture are converted into buffers of their own, each reused by the pieces after it, so
    // that no more are made than pieces are converted at once.
    QImage takeBuffer();
    void giveBack(QImage buffer);

    // The engine's view of (rows of) an image of the picture's RGB pixels.
    std::unique_ptr<tCM_ColorImageIF> pixelsOf(QImage& image) const;
    bool keepsInks() const { return m_into == nullptr; }

    // Null when the inks are kept.
    const tCM_ColorProfileIF* m_from = nullptr;
    const tCM_ColorProfileIF* m_into = nullptr;
    const QImageIOHandler::Transformations m_turn;
    const Rows m_rows;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_done = 0;
    bool m_failed = false;
    std::unique_ptr<tCM_ColorMatchIF> m_match;
    std::unique_ptr<tCM_ImageMatchIF> m_imageMatch;
    QImage m_image;
    std::mutex m_buffersLock;
    std::vector<QImage> m_buffers;
    QString m_failure;
};
