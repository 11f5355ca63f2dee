/*
 * Parses JSON under a size and a depth limit and converts values to text or integers. Failures of
 * the parser and of the limits all leave as JsonReadError, so callers need not know the JSON
 * library's own exceptions.
 */
#include "backend/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Quorlane::Sorvo {
namespace {

// Thrown out of the parser callback to stop at once; it is unrelated to Json::exception, so
// ParseJson can report it separately.
class DepthExceeded {};

}  // namespace

Json ParseJson(std::string_view text) {
    if (text.size() > kMaxJsonBytes)
        throw JsonReadError("JSON text of " + std::to_string(text.size()) + " bytes is larger than " +
                            std::to_string(kMaxJsonBytes));
    auto limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // The outermost container has depth 0, so 64 nested levels pass (0 to 63) and the 65th is
        // refused before it is built.
        if (opens && depth >= kMaxJsonDepth) throw DepthExceeded{};
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const DepthExceeded&) {
        throw JsonReadError("JSON text is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    } catch (const Json::exception& e) {
        throw JsonReadError(std::string("JSON text cannot be read: ") + e.what());
    }
}

Json ParseJsonObject(std::string_view text) {
    Json value = ParseJson(text);
    if (!value.is_object()) throw JsonReadError("JSON text is not an object");
    return value;
}

// With the library's default handler, invalid UTF-8 would make dump throw.
std::string WriteJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json TextMapToJson(const TextMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) object[key] = value;
    return object;
}

std::string JsonToText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return {};
    return WriteJson(value);
}

int64_t JsonToInt64(const Json& value, std::string_view what) {
    const auto outOfRange = [&] { return JsonReadError(std::string(what) + " is out of range"); };
    // Must come before the is_number_integer test, which is also true for unsigned values: 2^63
    // would pass there and turn negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw outOfRange();
        return static_cast<int64_t>(v);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        // Rounds before the range test, in the current rounding mode; by default 2.5 gives 2 and
        // 3.5 gives 4. The negated test below also refuses NaN.
        const double v = std::nearbyint(value.get<double>());
        // 2^63 is exactly representable; every double below it fits.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) throw outOfRange();
        return static_cast<int64_t>(v);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        int64_t v = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (error == std::errc::result_out_of_range) throw outOfRange();
        // The whole text must be digits with an optional minus: "12a" stops at 'a' and falls
        // through to the error below, as do "" and " 12".
        if (error == std::errc{} && end == text.data() + text.size() && !text.empty()) return v;
    }
    throw JsonReadError(std::string(what) + " is not a number");
}

}  // namespace Quorlane::Sorvo
