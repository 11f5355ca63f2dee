// JSON texts that come from the peer of a socket, read within fixed limits.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mill::socketio {

using Json = nlohmann::ordered_json;

// Largest payload or JSON text read, in bytes.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
// Deepest nesting of objects and arrays read.
inline constexpr int kMaxJsonDepth = 64;

// Input from the peer that breaks the protocol.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses `text`; throws ProtocolError when it is too large, too deep or not JSON.
Json parseBoundedJson(std::string_view text);

// Compact JSON text of `value`; invalid UTF-8 in strings becomes U+FFFD.
std::string compactText(const Json& value);

}  // namespace mill::socketio
