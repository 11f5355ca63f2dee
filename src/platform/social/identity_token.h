// Identity tokens as the sign-in stand-ins issue them: JWT HS256 under the
// providers' key, claims "iss" (the provider), "sub", "email" (when given),
// "name", "iat", "exp", "jti" (random: each token is another sign-in). The
// backend verifies them before it links an account, and takes each once.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace mill {

struct IdentityClaims {
    std::string provider;  // "google.com", "facebook.com"
    std::string subject;
    std::string email;  // empty: none
    std::string name;
};

// A token for `claims`, valid for `lifetime` from `now`.
std::string signIdentityToken(const std::string& key, const IdentityClaims& claims,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                              std::chrono::seconds lifetime = std::chrono::minutes(10));

// The key in `file` (trimmed); empty, logged, when the file is missing, unreadable or too short.
std::string readIdentityKey(const std::filesystem::path& file);

}  // namespace mill
