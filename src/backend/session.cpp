/*
 * Turns a login reply into a session. The constructor stops early on a refused login; otherwise it
 * stores the token and lets ReadClaims fill the claims from the payload that JwtUnpack decodes.
 * Exceptions leave the constructor, so no partly built session remains, while a missing claim only
 * sets Message_.
 */
#include "backend/session.h"

#include <stdexcept>

#include "backend/base64.h"
#include "backend/json.h"

namespace Quorlane::Sorvo {

Session::Session(std::optional<std::string> authToken, int32_t status, std::optional<std::string> message, bool created)
    : ServerMessage_(message.value_or(std::string{})) {
    if (status != 1) return;
    if (!authToken) throw std::invalid_argument("Login reply holds no token");
    AuthToken_ = std::move(authToken);
    Created_ = created;
    CreateTime_ = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - Epoch).count();
    ReadClaims(*AuthToken_);
}

void Session::ReadClaims(std::string_view token) {
    Json payload;
    try {
        payload = ParseJsonObject(JwtUnpack(token));
    } catch (const JsonReadError& e) {
        throw std::invalid_argument(std::string("Token payload cannot be read: ") + e.what());
    }
    // Gives null only for a missing claim; one present as JSON null still yields a pointer.
    const auto claim = [&](const char* name) {
        const auto it = payload.find(name);
        return it == payload.end() ? nullptr : &*it;
    };
    const Json* exp = claim("exp");
    if (!exp) {
        Message_ = "Token does not contain exp value";
        return;
    }
    // Only "exp" decides this: a token lacking "uname" or "token" still authenticates, but leaves
    // both names unset and "vrs" unread.
    isAuthenticated_ = true;
    ExpireTime_ = JsonToInt64(*exp, "Token \"exp\" value");
    const Json* uname = claim("uname");
    if (!uname) {
        Message_ = "Token does not contain uname value";
        return;
    }
    const Json* uid = claim("token");
    if (!uid) {
        Message_ = "Token does not contain uid value";
        return;
    }
    Username_ = JsonToText(*uname);
    UserId_ = JsonToText(*uid);
    if (const Json* vrs = claim("vrs"); vrs && vrs->is_object())
        for (const auto& [key, value] : vrs->items()) Vars_.set(key, JsonToText(value));
}

std::string Session::JwtUnpack(std::string_view jwt) {
    const auto first = jwt.find('.');
    if (first == std::string_view::npos) throw std::invalid_argument("Token has no payload part");
    std::string_view part = jwt.substr(first + 1);
    part = part.substr(0, part.find('.'));
    if (part.size() > kMaxJsonBytes) throw std::invalid_argument("Token payload is too large");
    std::string payload(part);
    // Pads to a multiple of four: 10 characters get 2 signs, and the outer % 4 makes 12 get none
    // instead of 4.
    payload.append((4 - payload.size() % 4) % 4, '=');
    for (char& c : payload) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    try {
        return Base64Decode(payload);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("Token payload is not Base64: ") + e.what());
    }
}

// The expiry second itself still counts as valid: with ExpireTime_ 100, 100.0 s is not expired and
// 100.5 s is. Comparing whole seconds first avoids converting a huge expiry to the clock's finer
// unit, which could overflow.
bool Session::HasExpired(std::chrono::system_clock::time_point time) const {
    const auto since = time - Epoch;
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    return whole.count() > ExpireTime_ || (whole.count() == ExpireTime_ && since > whole);
}

}  // namespace Quorlane::Sorvo
