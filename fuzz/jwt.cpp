// Reads any input as a session token: the payload and the session built from
// an accepted login with it. A refusal is fine, a crash or a hang is not.
#include <stdexcept>
#include <string>

#include "backend/session.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string token(reinterpret_cast<const char*>(data), size);
    try {
        (void)Quorlane::Sorvo::Session::JwtUnpack(token);
        const Quorlane::Sorvo::Session session(token, 1, "ok", true);
        (void)session.IsExpired();
    } catch (const std::invalid_argument&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
