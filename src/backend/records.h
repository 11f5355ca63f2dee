// The request and reply records of the backend's HTTP interface, and their
// JSON text. Writing puts fields first, then properties, each in declaration
// order, and leaves absent members out; reading matches members by wire
// name, keeps defaults for missing (or null) members, ignores unknown ones
// and refuses values of the wrong type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/text_map.h"

namespace Quorlane::Sorvo {

// Body of the device login.
struct AuthByDeviceID {
    std::optional<std::string> DeviceId;  // "deviceid"
};

// Body of the mail login and of the mail link.
struct ApiAccountEmail {
    std::optional<std::string> Name;      // "name": display name, set only when linking
    std::optional<std::string> Email;     // "email"
    std::optional<std::string> Password;  // "password"
    std::optional<TextMap> _vars;         // "vars": optional variables

    // "Vars": `_vars`, or an empty map when it is absent; so always written.
    TextMap Vars() const { return _vars.value_or(TextMap{}); }
};

// Reply of the three login endpoints.
struct ApiSession {
    int32_t status = 0;                  // "status": 1 is success
    std::optional<std::string> message;  // "message"
    bool Created = false;                // "created": the account was made by this call
    std::optional<std::string> Token;    // "token": the session token
};

// Reply of the metadata read.
struct UserData {
    int32_t status = 0;                  // "status"
    std::optional<std::string> message;  // "message"
    std::optional<TextMap> meta_data;    // "meta_data"
};

// Body and reply of the metadata write.
struct SetUserData {
    int32_t status = 0;                  // "status"
    std::optional<std::string> message;  // "message"
    std::optional<TextMap> meta_data;    // "meta_data"
};

// The records the match socket receives.

// Reply to a public match search or to a private-match creation.
struct SingleMatch {
    int32_t status = 0;                         // "status"
    std::optional<std::string> message;         // "message"
    std::optional<std::string> matchid;         // "matchid"
    std::optional<std::string> action;          // "action"
    std::optional<std::string> roomid;          // "roomid": the room of this search
    std::optional<std::string> privateMatchId;  // "privateMatchId": the code of a private match
    bool isPrivateMatch = false;                // "isPrivateMatch"
};

// A room's player list changed.
struct SingleMatchNewUser {
    std::optional<std::string> newuser;  // "newuser"
    // "oldplayers": the players as "id":"name" pairs in the room's order. An
    // object arrives as its JSON text without the braces.
    std::optional<std::string> oldplayers;
    bool startgame = false;              // "startgame": the room is full
    std::optional<std::string> roomid;   // "roomid": the match's room
    std::optional<std::string> matchid;  // "matchid"
    int32_t status = 0;                  // "status": 1 accepts a private-match code
};

// A live-match message relayed by the server.
struct LiveSingleMatch {
    std::optional<std::string> action;  // "action"
    std::optional<TextMap> metaData;    // "metaData": the map a member of the room sent
};

// The server finished the match.
struct FinishSingleMatch {
    std::optional<std::string> action;  // "action"
    std::optional<TextMap> data;        // "data": "PlayerID", who ended it
};

// A player of the match lost the connection, or is back ("rejoined").
struct Disconnection {
    std::optional<std::string> action;  // "action"
    // "data": "leavinguid" and, while a rejoin is possible, "leavingsecond"; back: "rejoineduid"
    std::optional<TextMap> data;
};

// The running match this connection's player is a member of, sent when a
// connect did not resume the session before it.
struct MatchState {
    int32_t status = 0;                     // "status"
    std::optional<std::string> roomid;      // "roomid"
    std::optional<std::string> matchid;     // "matchid"
    std::optional<std::string> oldplayers;  // "oldplayers": as in SingleMatchNewUser
    std::optional<std::string> turn;        // "turn": the player to move
    std::vector<TextMap> relays;            // "relays": every live-match message so far, in order
    std::optional<TextMap> result;          // "result": "winner", "loser", "reason", once decided
    // "turnLeftMs": the milliseconds left of the current turn (its clock stands while a member is away), as
    // the server wrote it: its JSON text unless a string; the relay checks it. Absent from an older server.
    std::optional<std::string> turnLeftMs;
};

// The server decided the match.
struct MatchResult {
    int32_t status = 0;                  // "status"
    std::optional<std::string> roomid;   // "roomid"
    std::optional<std::string> matchid;  // "matchid"
    std::optional<std::string> winner;   // "winner"
    std::optional<std::string> loser;    // "loser"
    std::optional<std::string> reason;   // "reason": "won", "left", "two stones", "no moves", …
};

// The server refused a live-match message of this device: it was not relayed.
struct Refusal {
    int32_t status = 0;                 // "status"
    std::optional<std::string> roomid;  // "roomid"
    std::optional<std::string> reason;  // "reason": the server's
    std::optional<TextMap> meta_data;   // "meta_data": the message as sent
};

// One player's line of the leaderboard.
struct LeaderboardEntry {
    int32_t rank = 0;    // "rank": 1 is the top
    std::string name;    // "name": printable and short
    int32_t wins = 0;    // "wins": online matches the server decided for the player
    int32_t losses = 0;  // "losses"
    int32_t rating = 0;  // "rating": the player's Elo rating
};

// Reply of the leaderboard read.
struct Leaderboard {
    int32_t status = 0;                     // "status"
    std::optional<std::string> message;     // "message"
    std::vector<LeaderboardEntry> leaders;  // "leaders": the top players, best first
    std::optional<LeaderboardEntry> self;   // "self": the player's own line
};

// The JSON text of a record (one of the five HTTP records above).
template <class Record>
std::string ToJsonText(const Record& record);

// Reads a record from JSON text; throws JsonReadError (a std::runtime_error)
// when the text is too large, too deep, not an object or holds a member of the
// wrong type.
template <class Record>
Record FromJsonText(std::string_view text);

}  // namespace Quorlane::Sorvo
