#include "LastError.h"

namespace C2pa {

namespace {
thread_local std::string tText;
}

void LastError::set(const std::string& text) {
    tText = text;
}
void LastError::clear() {
    tText.clear();
}
bool LastError::empty() {
    return tText.empty();
}
const std::string& LastError::text() {
    return tText;
}

} // namespace C2pa
