/*
 * Turns the backend's records into JSON text and back from one list of wire names. members() names
 * a record's fields, and both directions walk it: ToJsonText hands each field to a put() overload,
 * FromJsonText to a read() overload. The field's C++ type picks that overload and so decides which
 * JSON types are accepted. A mismatch throws JsonReadError out of the whole read, so the caller
 * gets no half-filled record.
 */
#include "backend/records.h"

#include <limits>

#include "backend/json.h"

namespace Quorlane::Sorvo {
namespace {

// A text member that may also arrive as an object or array: then its compact
// JSON text without the outer brackets.
struct InnerText {
    // Refers to the record's own field, so the wrapper can be passed by value and still fill the
    // record.
    std::optional<std::string>& text;
};

// A member kept as text whatever its JSON type (its JSON text unless a
// string), so that a bad value is its reader's to refuse, not the record's.
struct AnyText {
    std::optional<std::string>& text;
};

// Each record's members in wire order, handed to `visit(name, member)`.
template <class R, class Visit>
void members(R& r, Visit&& visit) {
    using T = std::remove_const_t<R>;
    // Only the branch matching T is compiled, so the others may name fields this record lacks. T
    // has const stripped because ToJsonText passes a const record.
    if constexpr (std::is_same_v<T, AuthByDeviceID>) {
        visit("deviceid", r.DeviceId);
    } else if constexpr (std::is_same_v<T, ApiAccountEmail>) {
        visit("name", r.Name);
        visit("email", r.Email);
        visit("password", r.Password);
        visit("vars", r._vars);  // "Vars" is written in its place by writeMembers
    } else if constexpr (std::is_same_v<T, ApiSession>) {
        visit("status", r.status);
        visit("message", r.message);
        visit("created", r.Created);
        visit("token", r.Token);
    } else if constexpr (std::is_same_v<T, UserData> || std::is_same_v<T, SetUserData>) {
        visit("status", r.status);
        visit("message", r.message);
        visit("meta_data", r.meta_data);
    } else if constexpr (std::is_same_v<T, SingleMatch>) {
        visit("status", r.status);
        visit("message", r.message);
        visit("matchid", r.matchid);
        visit("action", r.action);
        visit("roomid", r.roomid);
        visit("privateMatchId", r.privateMatchId);
        visit("isPrivateMatch", r.isPrivateMatch);
    } else if constexpr (std::is_same_v<T, SingleMatchNewUser>) {
        visit("newuser", r.newuser);
        // The wrapper needs a non-const field, so a record with such a member can be read but not
        // written through ToJsonText.
        visit("oldplayers", InnerText{r.oldplayers});
        visit("startgame", r.startgame);
        visit("roomid", r.roomid);
        visit("matchid", r.matchid);
        visit("status", r.status);
    } else if constexpr (std::is_same_v<T, LiveSingleMatch>) {
        visit("action", r.action);
        visit("metaData", r.metaData);
    } else if constexpr (std::is_same_v<T, MatchState>) {
        visit("status", r.status);
        visit("roomid", r.roomid);
        visit("matchid", r.matchid);
        visit("oldplayers", InnerText{r.oldplayers});
        visit("turn", r.turn);
        visit("relays", r.relays);
        visit("result", r.result);
        visit("turnLeftMs", AnyText{r.turnLeftMs});
    } else if constexpr (std::is_same_v<T, MatchResult>) {
        visit("status", r.status);
        visit("roomid", r.roomid);
        visit("matchid", r.matchid);
        visit("winner", r.winner);
        visit("loser", r.loser);
        visit("reason", r.reason);
    } else if constexpr (std::is_same_v<T, Refusal>) {
        visit("status", r.status);
        visit("roomid", r.roomid);
        visit("reason", r.reason);
        visit("meta_data", r.meta_data);
    } else if constexpr (std::is_same_v<T, LeaderboardEntry>) {
        visit("rank", r.rank);
        visit("name", r.name);
        visit("wins", r.wins);
        visit("losses", r.losses);
        visit("rating", r.rating);
    } else if constexpr (std::is_same_v<T, Leaderboard>) {
        visit("status", r.status);
        visit("message", r.message);
        visit("leaders", r.leaders);
        visit("self", r.self);
    } else {
        // A record type without a branch of its own stops the build here instead of being read as
        // an action and data pair.
        static_assert(std::is_same_v<T, FinishSingleMatch> || std::is_same_v<T, Disconnection>);
        visit("action", r.action);
        visit("data", r.data);
    }
}

Json toJson(const std::string& v) { return v; }
Json toJson(int32_t v) { return v; }
Json toJson(bool v) { return v; }
Json toJson(const TextMap& map) { return TextMapToJson(map); }

template <class V>
void put(Json& out, const char* name, const V& value) {
    out[name] = toJson(value);
}
// Chosen over the plain template for optional fields: an absent one adds no key, while a plain
// field is written even when it is 0 or false.
template <class V>
void put(Json& out, const char* name, const std::optional<V>& value) {
    if (value) out[name] = toJson(*value);
}

void read(const Json& in, std::string_view name, std::string& out) {
    if (!in.is_string()) throw JsonReadError("member \"" + std::string(name) + "\" is not a string");
    out = in.get<std::string>();
}
void read(const Json& in, std::string_view name, int32_t& out) {
    if (!in.is_number_integer()) throw JsonReadError("member \"" + std::string(name) + "\" is not an integer");
    // Goes through 64 bits so that a number too large for the field is refused, not wrapped:
    // 2147483648 throws, 2147483647 is kept.
    const int64_t v = JsonToInt64(in, "member \"" + std::string(name) + "\"");
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw JsonReadError("member \"" + std::string(name) + "\" is out of range");
    out = static_cast<int32_t>(v);
}
void read(const Json& in, std::string_view name, bool& out) {
    if (!in.is_boolean()) throw JsonReadError("member \"" + std::string(name) + "\" is not a boolean");
    out = in.get<bool>();
}
// Accepts a flat object of strings only. A null inside the map throws, unlike a null record
// member, which readMembers skips.
void read(const Json& in, std::string_view name, TextMap& out) {
    if (!in.is_object()) throw JsonReadError("member \"" + std::string(name) + "\" is not an object");
    out = {};
    for (const auto& [key, value] : in.items()) {
        if (!value.is_string())
            throw JsonReadError("member \"" + std::string(name) + "\" holds a value that is not a string");
        out.set(key, value.get<std::string>());
    }
}
// Declared ahead for the templates below: they call it for a LeaderboardEntry, and
// argument-dependent lookup would not find it later inside the unnamed namespace.
void read(const Json& in, std::string_view name, LeaderboardEntry& out);
template <class V>
void read(const Json& in, std::string_view name, std::vector<V>& out) {
    if (!in.is_array()) throw JsonReadError("member \"" + std::string(name) + "\" is not an array");
    out.clear();
    // Each element is added with its defaults and then filled in place. A bad element throws with
    // the array's name, not its index.
    for (const Json& item : in) read(item, name, out.emplace_back());
}
void read(const Json& in, std::string_view name, InnerText out) {
    if (in.is_object() || in.is_array()) {
        const std::string text = WriteJson(in);
        // Drops the first and last character: {"7":"Ann"} becomes "7":"Ann", and {} becomes an
        // empty text, which is still present rather than absent.
        out.text = text.substr(1, text.size() - 2);
        return;
    }
    std::string value;
    // What is neither object nor array must be a string, so a number throws here.
    read(in, name, value);
    out.text = std::move(value);
}
void read(const Json& in, std::string_view, AnyText out) {
    // No JSON type is refused: 1500 and "1500" both give the text 1500.
    out.text = in.is_string() ? in.get<std::string>() : WriteJson(in);
}
template <class V>
void read(const Json& in, std::string_view name, std::optional<V>& out) {
    // Filled aside and moved in only after the read succeeded, so a throw leaves the optional as
    // it was.
    V value{};
    read(in, name, value);
    out = std::move(value);
}

// A record inside a reply: every member it has read, as at the top.
template <class Record>
void readMembers(const Json& in, Record& record) {
    // The forwarding reference is needed because members() passes both the record's own fields and
    // temporary InnerText or AnyText wrappers.
    members(record, [&](const char* name, auto&& member) {
        const auto it = in.find(name);
        // Null counts as missing, so a null "rank" keeps 0 and a null "matchid" stays absent.
        if (it != in.end() && !it->is_null()) read(*it, name, member);
    });
}

// Each line of "leaders", and "self", runs through the same member walk as a top-level record, so
// missing members keep their defaults here too.
void read(const Json& in, std::string_view name, LeaderboardEntry& out) {
    if (!in.is_object()) throw JsonReadError("member \"" + std::string(name) + "\" is not an object");
    readMembers(in, out);
}

}  // namespace

template <class Record>
std::string ToJsonText(const Record& record) {
    // Starts as an object so that a record with nothing set is written as {} and not as null.
    Json out = Json::object();
    members(record, [&](const char* name, const auto& member) {
        // "Vars" goes in just before "vars" and does not depend on it: without _vars the text
        // holds an empty "Vars" and no "vars"; with it, both keys carry the same map.
        if constexpr (std::is_same_v<Record, ApiAccountEmail>)
            if (std::string_view(name) == "vars") put(out, "Vars", record.Vars());
        put(out, name, member);
    });
    return WriteJson(out);
}

template <class Record>
Record FromJsonText(std::string_view text) {
    const Json in = ParseJsonObject(text);
    // Members not found in the text keep the initializers declared in the record.
    Record record;
    readMembers(in, record);
    return record;
}

// The template bodies are visible only here, so other sources can link only to the instantiations
// listed. A new top-level record needs its line here as well as a branch in members();
// LeaderboardEntry needs none, being read only inside Leaderboard.
template std::string ToJsonText(const AuthByDeviceID&);
template std::string ToJsonText(const ApiAccountEmail&);
template std::string ToJsonText(const ApiSession&);
template std::string ToJsonText(const UserData&);
template std::string ToJsonText(const SetUserData&);
template AuthByDeviceID FromJsonText(std::string_view);
template ApiAccountEmail FromJsonText(std::string_view);
template ApiSession FromJsonText(std::string_view);
template UserData FromJsonText(std::string_view);
template SetUserData FromJsonText(std::string_view);
template SingleMatch FromJsonText(std::string_view);
template SingleMatchNewUser FromJsonText(std::string_view);
template LiveSingleMatch FromJsonText(std::string_view);
template FinishSingleMatch FromJsonText(std::string_view);
template Disconnection FromJsonText(std::string_view);
template MatchState FromJsonText(std::string_view);
template MatchResult FromJsonText(std::string_view);
template Refusal FromJsonText(std::string_view);
template Leaderboard FromJsonText(std::string_view);

}  // namespace Quorlane::Sorvo
