#include "JpegErrorManager.h"

namespace {

void printNothing(j_common_ptr) {}

} // namespace

jpeg_error_mgr* JpegErrorManager::install() {
    jpeg_std_error(&base);
    base.error_exit = leave;
    base.output_message = printNothing;
    return &base;
}

void JpegErrorManager::leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}
