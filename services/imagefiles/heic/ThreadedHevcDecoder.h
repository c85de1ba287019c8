#pragma once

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
};
