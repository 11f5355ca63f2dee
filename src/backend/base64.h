// Base64 with the standard alphabet and "=" padding, as the login headers
// and token payloads use it.
#pragma once

#include <string>
#include <string_view>

namespace Quorlane::Sorvo {

// Encodes bytes as padded Base64.
std::string Base64Encode(std::string_view bytes);

// Decodes padded Base64 (length a multiple of 4, "=" only at the end);
// throws std::invalid_argument on anything else.
std::string Base64Decode(std::string_view text);

}  // namespace Quorlane::Sorvo
