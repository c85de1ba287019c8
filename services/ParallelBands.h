#pragma once

#include <functional>
#include <memory>

class tCM_ColorImageIF;

// Splits the rows of a large image into bands and works on them at once, one band per thread. Conversions of a
// preview-sized image are bound by arithmetic, not memory, so every core that takes a band shortens the wait.
// Small images stay on the calling thread: threads cost more than the work they would share.
class ParallelBands {
public:
    // Calls work(firstRow, rows) for consecutive bands covering rows 0 to height - 1, the first band on the calling
    // thread and the others on threads of their own; returns once every band is done, true when every call was.
    static bool run(int width, int height, const std::function<bool(int firstRow, int rows)>& work);
    // How many bands run() makes of an image of that size.
    static int bandCount(int width, int height);
    // A wrapper addressing rows firstRow to firstRow + rows - 1 of image in place, with its layout; null when
    // the rows are not all inside the image. The image must outlive the wrapper.
    static std::unique_ptr<tCM_ColorImageIF> band(const tCM_ColorImageIF& image, int firstRow, int rows);
};
