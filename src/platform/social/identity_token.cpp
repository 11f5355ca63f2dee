#include "platform/social/identity_token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "log/log.h"

namespace mill {

namespace {

constexpr std::size_t kMinKeyLength = 32;

// Encodes three bytes as four characters and leaves out the `=` padding: "Man" becomes "TWFu",
// "Ma" becomes "TWE" and "M" becomes "TQ".
std::string base64Url(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The step through unsigned char stops bytes from 0x80 up from spreading their sign bit
        // over the others.
        const auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (rest == 2) out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::string hmacSha256(const std::string& key, const std::string& data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac.data(), &length);
    // Raw bytes that may include zeros, so the length is passed along: 32 for SHA-256.
    return {reinterpret_cast<const char*>(mac.data()), length};
}

// A token id: 128 random bits in hex, so that each sign-in is told from every other
// (empty without a random source: the backend then tells them by their issue time).
std::string randomTokenId() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    return id;
}

}  // namespace

std::string signIdentityToken(const std::string& key, const IdentityClaims& claims,
                              std::chrono::system_clock::time_point now, std::chrono::seconds lifetime) {
    const auto issued = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    nlohmann::json body{{"iss", claims.provider},
                        {"sub", claims.subject},
                        {"name", claims.name},
                        {"iat", issued},
                        {"exp", issued + lifetime.count()}};
    if (!claims.email.empty()) body["email"] = claims.email;
    if (std::string id = randomTokenId(); !id.empty()) body["jti"] = std::move(id);
    const std::string signedPart = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(body.dump());
    return signedPart + "." + base64Url(hmacSha256(key, signedPart));
}

std::string readIdentityKey(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string key = text.str();
    // Only the end is trimmed. For a blank file find_last_not_of gives npos, npos + 1 wraps to 0
    // and everything is erased.
    key.erase(key.find_last_not_of(" \t\r\n") + 1);
    if (!in || key.size() < kMinKeyLength) {
        log::error("Sign-in stand-ins: no usable identity key in " + file.string() + "; provider sign-ins fail");
        return {};
    }
    return key;
}

}  // namespace mill
