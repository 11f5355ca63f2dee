// Reads any input as the body of an error reply; a refusal is fine, a crash
// or a hang is not.
#include <stdexcept>
#include <string_view>

#include "backend/error_reply.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Quorlane::Sorvo::HttpRequestAdapter adapter(nullptr);
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        const auto failure = Quorlane::Sorvo::ReadErrorReply(adapter, 401, body);
        (void)failure.what();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
