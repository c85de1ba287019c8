#pragma once

// The AV1 decoder libheif decodes HEIC pictures coded in AV1 with: dav1d, driven as libheif's own plugin drives it,
// but held to the pictures the read admitted (ThreadedHevcDecoder::Admission), as the HEVC decoder is. libheif 1.15
// decodes an av01 item at the size its sequence header allows, whatever the item declares, and lets dav1d allocate
// frames of up to 32768 x 32768: here a sequence header that allows more than the admitted picture is refused before
// dav1d is given it, dav1d itself refuses a frame of more pixels, and a decoded picture larger than admitted is
// refused before it is copied.
class Av1Decoder {
public:
    Av1Decoder() = delete;

    // Registers the decoder with libheif, ahead of libheif's own, once in the process; any thread, before decoding.
    static void install();

    static constexpr const char* id = "vistrel-dav1d";
};
