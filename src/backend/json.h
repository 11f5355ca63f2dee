// The JSON layer of the client: parsing outside text within fixed limits and
// turning JSON values into the texts the records hold. Internal to the client
// library: only its sources (and the fuzz targets) include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/text_map.h"

namespace Quorlane::Sorvo {

using Json = nlohmann::ordered_json;

// Largest reply body or token payload read, in bytes.
inline constexpr std::size_t kMaxJsonBytes = 1 << 20;
// Deepest nesting of objects and arrays read.
inline constexpr int kMaxJsonDepth = 64;

// A text from outside that is not JSON of the expected form.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses `text`; throws JsonReadError when it is too large, too deep or not JSON.
Json ParseJson(std::string_view text);

// Parses `text` as a JSON object; throws JsonReadError otherwise.
Json ParseJsonObject(std::string_view text);

// The compact JSON text of `value`; invalid UTF-8 is written as U+FFFD.
std::string WriteJson(const Json& value);

// A map of text to text as a JSON object of strings, in the map's order.
Json TextMapToJson(const TextMap& map);

// A JSON value as text: a string as it stands, true/false as "True"/"False",
// null as "", anything else as its JSON text.
std::string JsonToText(const Json& value);

// A JSON number or decimal text as a 64-bit integer (a fraction rounds to the
// nearest, ties to even); throws JsonReadError for anything else or out of range.
int64_t JsonToInt64(const Json& value, std::string_view what);

}  // namespace Quorlane::Sorvo
