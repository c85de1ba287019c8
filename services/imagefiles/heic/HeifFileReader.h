#pragma once

#include "ThreadedHevcDecoder.h"

#include <QFile>
#include <QString>

#include <libheif/heif.h>

#include <atomic>

// A file as libheif reads it, for as long as its context lives. libheif's own file reader asks the stream where it
// stands before each byte of a box it reads, a system call each time: a box of a few megabytes (an ICC profile, say)
// took seconds. This one knows where it stands and reads through QFile's buffer.
//
// Every decode reads its item's data through these callbacks first, on the thread that decodes it, libheif's own
// threads for a grid's tiles included: each callback puts the admission of the decode the read is in on its thread, so
// that the decoder holds every tile to it (ThreadedHevcDecoder::Admission).
class HeifFileReader {
public:
    explicit HeifFileReader(const QString& path);
    HeifFileReader(const HeifFileReader&) = delete;
    HeifFileReader& operator=(const HeifFileReader&) = delete;

    bool open();

    // The callbacks, with a pointer to this reader as their user data.
    static const heif_reader callbacks;

    // Holds the decodes of the read to `pictures` pictures of at most `largest` for as long as it lives: on the
    // calling thread, and on libheif's.
    class Decode {
    public:
        Decode(HeifFileReader& reader, const QSize& largest, int pictures);
        ~Decode();
        Decode(const Decode&) = delete;
        Decode& operator=(const Decode&) = delete;

    private:
        ThreadedHevcDecoder::Admission admission;
        HeifFileReader& reader;
    };

private:
    static HeifFileReader& of(void* userdata);
    static int64_t position(void* userdata);
    static int read(void* data, size_t size, void* userdata);
    static int seek(int64_t position, void* userdata);
    static heif_reader_grow_status waitForFileSize(int64_t target, void* userdata);

    QFile file;
    qint64 size = 0;
    std::atomic<const ThreadedHevcDecoder::Admission*> admission{nullptr};
};
