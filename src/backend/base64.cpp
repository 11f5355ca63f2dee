/*
 * Converts between bytes and padded Base64 text. Both directions rest on one alphabet: the encoder
 * indexes it by 6-bit value, the decoder uses a reverse table built from it at compile time.
 */
#include "backend/base64.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace Quorlane::Sorvo {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, or -1.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Zero cannot mark an invalid byte, since it is the value of "A".
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n input bytes give n + 1 digits, the rest is padding: "M" (0x4D) makes group 0x4D0000,
        // digits 19 and 16, so "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw std::invalid_argument("Base64 text length is not a multiple of 4");
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t digits = text.size() - padding;
    uint32_t group = 0;
    std::size_t bits = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int8_t value = kDecode[static_cast<unsigned char>(text[i])];
        // "=" is not in the table either, so padding anywhere but the end throws here.
        if (value < 0) throw std::invalid_argument("Base64 text holds an invalid character");
        group = (group << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // Leftover bits wait for the next digit: "TQ" brings 12 bits, yields "M" and drops the
        // last 4.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace Quorlane::Sorvo
