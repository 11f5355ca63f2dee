#include "platform/socketio/bounded_json.h"

#include <string>

namespace mill::socketio {
namespace {

// The deepest nesting of `text`, counted outside strings, before any parsing.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json parseBoundedJson(std::string_view text) {
    if (text.size() > kMaxTextBytes)
        throw ProtocolError("JSON text of " + std::to_string(text.size()) + " bytes is over the limit");
    if (nestingDepth(text) > kMaxJsonDepth)
        throw ProtocolError("JSON text is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw ProtocolError(std::string("JSON text cannot be read: ") + e.what());
    }
}

// With the default error handler, dump would throw on invalid UTF-8.
std::string compactText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace mill::socketio
