// Reads any input as a server date-time text; a refusal is fine, a crash or
// a hang is not.
#include <stdexcept>
#include <string_view>

#include "fuzz_target.h"
#include "platform/timeparse/time_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)mill::parseDateTime(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
