#pragma once

#include "c2pa.h"

// What c2pa_create_stream makes: the caller's context and callbacks.
struct C2paStream {
    StreamContext* context = nullptr;
    C2paReadCallback read = nullptr;
    C2paSeekCallback seek = nullptr;
    C2paWriteCallback write = nullptr;
    C2paFlushCallback flush = nullptr;
};
