#pragma once

#include <QSize>

#include <atomic>

// The HEVC decoder libheif decodes HEIC pictures with: libde265, driven as libheif's own plugin drives it, but with a
// worker thread for each core where libheif's plugin starts one. libde265 decodes the rows of a picture's coding
// blocks side by side, so that a 48-megapixel picture of one slice decodes in a fraction of the time, and gives the
// same samples. Small pictures (the tiles of a grid, which libheif decodes side by side itself) are decoded on the
// calling thread.
class ThreadedHevcDecoder {
public:
    ThreadedHevcDecoder() = delete;

    // Registers the decoder with libheif, ahead of libheif's own, once in the process; any thread, before decoding.
    static void install();

    // The names libheif knows this decoder and its own libde265 plugin by, for decoding options that choose one.
    static constexpr const char* id = "vistrel-libde265";
    static constexpr const char* libheifOwnId = "libde265";

    // The worker threads a decoder of a large picture starts, and the tiles of a grid libheif decodes at once.
    static int workerThreads();

    // The pictures one decode of a read may code, as the read admitted its file: how many, and the largest. libheif
    // hands a decoder only the data, never the size the item declares: whatever the boxes say, a parameter set (an
    // AV1 sequence header) that codes a larger picture is refused before the decoder is given it, a decoded picture
    // larger still is refused before it is copied, and a picture beyond the count is refused before it is decoded.
    // In force on the thread that makes it for as long as it lives, and on every thread that adopts it: libheif
    // decodes a grid's tiles on threads of its own, each of which first reads its tile's data through the read's file
    // reader, whose callbacks adopt the read's admission. A decode under no admission (libheif used directly) is held
    // to the image limits.
    class Admission {
    public:
        Admission(const QSize& largest, int pictures);
        ~Admission();
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;

        const QSize& largest() const { return picture; }
        int count() const { return pictures; }
        // Counts a picture a decoder is about to decode; false once more than admitted have been.
        bool admitsAnother() const { return counted.fetch_add(1) < pictures; }

        // Puts the admission (null: none) in force on the calling thread, until the thread ends or adopts another.
        static void adopt(const Admission* admission);
        // The admission in force on the calling thread, null when none is.
        static const Admission* current();

    private:
        QSize picture;
        int pictures;
        mutable std::atomic<int> counted{0};
        const Admission* outer;
    };
};
