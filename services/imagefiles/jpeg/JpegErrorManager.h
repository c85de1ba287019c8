#pragma once

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// How libjpeg fails in this program: a fatal error never returns (error_exit jumps back to the setjmp of the call
// that failed) and no message is printed. libjpeg's manager comes first, so that libjpeg's pointer to it is a
// pointer to the whole.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;

    // Fills base with these handlers and returns it, for the err field of a compress or decompress struct.
    jpeg_error_mgr* install();
    // Jumps to the jump target of the manager of info.
    [[noreturn]] static void leave(j_common_ptr info);
};
