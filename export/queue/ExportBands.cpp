#include "ExportBands.h"

#include "ExportConversion.h"
#include "ExportThumbnail.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "tiff/TiffFileRows.h"
#include "writing/ImageRowWriter.h"

#include <QDebug>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Room for `rows` rows of 32-bit pixels, four bytes a pixel for the source and the result alike.
QImage bandImage(int width, int rows) {
    return QImage(width, rows, QImage::Format_RGB32);
}

// Bands of each kind a slot holds at once: one for the stage that fills it, one for the stage that empties it.
constexpr int kBuffers = 2;

// The three stages of an export over its bands, each on a thread of its own so that a band takes as long as the
// slowest stage rather than all three: the reader (the file's rows), the converter (on the band threads) and the
// writer (the thread that called, which alone looks at the flag). A band's buffer goes back to the stage before
// once the stage after is done with it, so at most kBuffers bands of source and of result pixels are held. The
// first failure stops every stage; running out of memory on any of their threads (the band threads included) is a
// failure like the others.
class Pipeline {
public:
    Pipeline(TiffFileRows* rows, const QImage& whole, const ExportConversion& conversion, ImageRowWriter& writer,
             int width, int height, int bandPixels, const ExportBands::Thumbnails& thumbnails)
        : m_rows(rows)
        , m_whole(whole)
        , m_conversion(conversion)
        , m_writer(writer)
        , m_thumbnails(thumbnails)
        , m_height(height)
        , m_bandRows(std::max(1, std::min(height, bandPixels / width)))
        , m_bands((height + m_bandRows - 1) / m_bandRows) {
        for (int i = 0; i < kBuffers; ++i) {
            if (rows)
                m_source[i] = bandImage(width, m_bandRows);
            m_result[i] = bandImage(width, m_bandRows);
        }
    }

    ExportBands::Outcome run(const std::function<bool()>& cancelled) {
        for (int i = 0; i < kBuffers; ++i) {
            if ((m_rows && m_source[i].isNull()) || m_result[i].isNull())
                return ExportBands::Outcome::OutOfMemory;
        }
        std::thread reader;
        std::thread converter;
        try {
            if (m_rows)
                reader = std::thread([this] { guarded([this] { read(); }); });
            converter = std::thread([this] { guarded([this] { convert(); }); });
        } catch (const std::system_error&) {
            qWarning() << "[Export] Could not start the threads of an export's stages";
            fail(ExportBands::Outcome::ConversionFailed);
        } catch (const std::bad_alloc&) {
            fail(ExportBands::Outcome::OutOfMemory);
        }
        guarded([&] { write(cancelled); });
        if (reader.joinable())
            reader.join();
        if (converter.joinable())
            converter.join();
        return m_outcome;
    }

private:
    int count(int band) const { return std::min(m_bandRows, m_height - band * m_bandRows); }

    // A stage to its end; memory running short anywhere in it fails the export.
    template <typename Stage>
    void guarded(Stage stage) {
        try {
            stage();
        } catch (const std::bad_alloc&) {
            fail(ExportBands::Outcome::OutOfMemory);
        }
    }

    void fail(ExportBands::Outcome outcome) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopped) {
            m_stopped = true;
            m_outcome = outcome;
        }
        m_changed.notify_all();
    }

    // Waits until ready() holds or a stage failed; false for the failure.
    template <typename Ready>
    bool waitFor(Ready ready) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || ready(); });
        return !m_stopped;
    }

    void advance(int& counter) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++counter;
        m_changed.notify_all();
    }

    // Band b goes into source buffer b % kBuffers once the converter is done with band b - kBuffers.
    void read() {
        for (int b = 0; b < m_bands; ++b) {
            if (!waitFor([&] { return m_converted > b - kBuffers; }))
                return;
            QImage& into = m_source[b % kBuffers];
            if (!m_rows->readRows(count(b), into.bits(), into.bytesPerLine()))
                return fail(ExportBands::Outcome::ReadFailed);
            if (m_thumbnails.source)
                m_thumbnails.source->addRows(into.constBits(), into.bytesPerLine(), count(b));
            advance(m_read);
        }
    }

    // Band b, once read, into result buffer b % kBuffers once the writer is done with band b - kBuffers.
    void convert() {
        for (int b = 0; b < m_bands; ++b) {
            if (!waitFor([&] { return (!m_rows || m_read > b) && m_written > b - kBuffers; }))
                return;
            const uchar* from = m_rows ? m_source[b % kBuffers].constBits() : m_whole.constScanLine(b * m_bandRows);
            const qsizetype stride = m_rows ? m_source[b % kBuffers].bytesPerLine() : m_whole.bytesPerLine();
            QImage& into = m_result[b % kBuffers];
            if (!m_conversion.convert(from, stride, into.bits(), into.bytesPerLine(), count(b)))
                return fail(ExportBands::Outcome::ConversionFailed);
            advance(m_converted);
        }
    }

    void write(const std::function<bool()>& cancelled) {
        for (int b = 0; b < m_bands; ++b) {
            if (cancelled())
                return fail(ExportBands::Outcome::Cancelled);
            if (!waitFor([&] { return m_converted > b; }))
                return;
            const QImage& band = m_result[b % kBuffers];
            if (!m_writer.writeRows(band.constBits(), band.bytesPerLine(), count(b)))
                return fail(ExportBands::Outcome::WriteFailed);
            if (m_thumbnails.result)
                m_thumbnails.result->addRows(band.constBits(), band.bytesPerLine(), count(b));
            advance(m_written);
        }
        if (cancelled())
            return fail(ExportBands::Outcome::Cancelled);
        if (!m_writer.commit())
            return fail(ExportBands::Outcome::WriteFailed);
        // Every band is written: nothing waits any more.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = ExportBands::Outcome::Written;
    }

    TiffFileRows* const m_rows;
    const QImage& m_whole;
    const ExportConversion& m_conversion;
    ImageRowWriter& m_writer;
    const ExportBands::Thumbnails m_thumbnails;
    const int m_height;
    const int m_bandRows;
    const int m_bands;
    QImage m_source[kBuffers];
    QImage m_result[kBuffers];

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Bands done by each stage; what a stage waits for.
    int m_read = 0;
    int m_converted = 0;
    int m_written = 0;
    bool m_stopped = false;
    ExportBands::Outcome m_outcome = ExportBands::Outcome::WriteFailed;
};

} // namespace

ExportBands::Outcome ExportBands::run(TiffFileRows* rows, const QImage& whole, const ExportConversion& conversion,
                                      const QString& path, const QString& format, const ProfileData& profile,
                                      const std::function<bool()>& cancelled, int bandPixels,
                                      const Thumbnails& thumbnails, const ImageResolution& resolution) {
    const int width = rows ? rows->width() : whole.width();
    const int height = rows ? rows->height() : whole.height();
    if (width < 1 || height < 1 || (!rows && whole.depth() != 32))
        return Outcome::ReadFailed;
    const std::unique_ptr<ImageRowWriter> writer = Global::shared()->imageServicesWrapper->openRowWriter(
        path, format, profile, conversion.space() == ProfileColorSpace::Cmyk, width, height, resolution);
    if (!writer)
        return Outcome::WriteFailed;
    writer->setDurability(StagedFile::Durability::Scratch);
    try {
        return Pipeline(rows, whole, conversion, *writer, width, height, bandPixels, thumbnails).run(cancelled);
    } catch (const std::bad_alloc&) {
        return Outcome::OutOfMemory;
    }
}

bool ExportBands::readWhole(TiffFileRows& rows, QImage& image) {
    image = rows.readWhole();
    return !image.isNull();
}
