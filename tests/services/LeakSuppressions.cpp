// LeakSanitizer asks for this hook at start-up. libheif 1.15's HEVC encoder plugin leaks one x265 parameter
// block per encoded image (fixed in later libheif releases); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
