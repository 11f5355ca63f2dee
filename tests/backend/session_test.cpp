/*
 * Checks how a Session is built from a token, a status, a server message and a created flag. The
 * helpers assemble tokens around a given JSON payload, the part the claims are read from. Problems
 * surface in three ways: a refused login leaves the token unread, a missing claim is reported
 * through Message(), and an unreadable token throws from the constructor.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "backend/base64.h"
#include "backend/json.h"
#include "backend/session.h"

namespace Quorlane::Sorvo {
namespace {

// Base64url without padding, as tokens carry their parts.
std::string base64Url(std::string_view bytes) {
    std::string text = Base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

std::string token(std::string_view payload) { return "eyJhbGciOiJIUzI1NiJ9." + base64Url(payload) + ".sig"; }

TEST(Session, AcceptedLoginReadsEveryClaim) {
    const auto jwt = token(R"({"exp":1900000000,"uname":"Ann","token":"u-7","vrs":{"a":"x","n":5,"b":true}})");
    // Cut to whole seconds like CreateTime, or a session made within the same second could seem
    // older than `before`.
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch();
    const Session s(jwt, 1, "ok", true);
    EXPECT_TRUE(s.isAuthenticated());
    EXPECT_EQ(s.AuthToken(), jwt);
    EXPECT_TRUE(s.Created());
    EXPECT_GE(s.CreateTime(), before.count());
    EXPECT_EQ(s.ExpireTime(), 1900000000);
    EXPECT_EQ(s.Username(), "Ann");
    EXPECT_EQ(s.UserId(), "u-7");
    // Values of other types become text: 5 turns into "5" and true into "True", with a capital.
    EXPECT_EQ(s.Vars(), (TextMap{{"a", "x"}, {"n", "5"}, {"b", "True"}}));
    EXPECT_EQ(s.Message(), "");
    EXPECT_EQ(s.ServerMessage(), "ok");
    EXPECT_FALSE(s.IsExpired());
}

TEST(Session, MissingClaimsAreReportedNotThrown) {
    struct Case {
        const char* payload;
        bool authenticated;
        const char* message;
    };
    // Only a missing exp costs the authentication. Numbers given as text and text given as numbers
    // are accepted, and a vrs that is no object leaves Vars empty without a message.
    const Case cases[] = {
        {R"({"uname":"Ann","token":"u"})", false, "Token does not contain exp value"},
        {R"({"exp":5,"token":"u"})", true, "Token does not contain uname value"},
        {R"({"exp":5,"uname":"Ann"})", true, "Token does not contain uid value"},
        {R"({"exp":"5","uname":7,"token":"u","vrs":"not an object"})", true, ""},
    };
    for (const auto& c : cases) {
        const Session s(token(c.payload), 1, std::nullopt, false);
        EXPECT_EQ(s.isAuthenticated(), c.authenticated) << c.payload;
        EXPECT_EQ(s.Message(), c.message) << c.payload;
        // Username is set just when there is no message. In the third row uname is present, yet
        // the missing uid leaves it unset.
        EXPECT_EQ(s.Username().has_value(), *c.message == '\0') << c.payload;
        EXPECT_TRUE(s.Vars().empty());
    }
    EXPECT_EQ(Session(token(R"({"exp":"5","uname":7,"token":"u"})"), 1, "", false).Username(), "7");
}

TEST(Session, RefusedLoginHasNoTokenAndKeepsTheServerMessage) {
    // Status 0 keeps the token from being parsed: "whatever" has no dot and would throw with
    // status 1. The created flag passed as true is dropped too.
    const Session s(std::string("whatever"), 0, "Invalid credentials", true);
    EXPECT_FALSE(s.isAuthenticated());
    EXPECT_FALSE(s.AuthToken());
    EXPECT_FALSE(s.Created());
    EXPECT_FALSE(s.UserId());
    EXPECT_EQ(s.ServerMessage(), "Invalid credentials");
}

TEST(Session, UnreadableTokensThrowClearErrors) {
    // In order: no payload part, characters outside the alphabet, a lone character that cannot
    // hold a byte, an array instead of an object, cut-off JSON, and an empty payload.
    const std::string bad[] = {"no-dots", "a.!!!!.c", "a.A.c", token("[1,2]"), token("{\"exp\":"), "a..c"};
    for (const auto& t : bad) EXPECT_THROW(Session(t, 1, "ok", false), std::invalid_argument) << t;
    EXPECT_THROW(Session(std::nullopt, 1, "ok", false), std::invalid_argument);
    EXPECT_THROW(Session(token(R"({"exp":"soon"})"), 1, "ok", false), JsonReadError);
    // 1e300 is a valid JSON number but far outside a 64-bit integer.
    EXPECT_THROW(Session(token(R"({"exp":1e300})"), 1, "ok", false), JsonReadError);
}

TEST(Session, JwtUnpackPadsAndReadsUrlSafeCharacters) {
    // 10 characters get two "="; "-" and "_" stand for "+" and "/".
    EXPECT_EQ(Session::JwtUnpack("h.-_-_-_-_-_.s"), Base64Decode("+/+/+/+/+/=="));
    EXPECT_EQ(Session::JwtUnpack("h.eyJhIjoxfQ"), R"({"a":1})");
    EXPECT_EQ(Session::JwtUnpack("h.eyJhIjoxfQ.s.t"), R"({"a":1})");
}

TEST(Session, ExpiryComparesWithTheExpClaim) {
    const Session s(token(R"({"exp":100})"), 1, "ok", false);
    using namespace std::chrono;
    // The limit is exclusive and finer than a second: at exactly 100 s the session still holds, 1
    // ms later it has expired.
    EXPECT_FALSE(s.HasExpired(system_clock::time_point(seconds(100))));
    EXPECT_TRUE(s.HasExpired(system_clock::time_point(seconds(100) + milliseconds(1))));
    EXPECT_TRUE(s.IsExpired());
    // The largest 64-bit value would overflow if converted to the clock's finer ticks, and could
    // then look long past.
    const Session never(token(R"({"exp":9223372036854775807})"), 1, "ok", false);
    EXPECT_FALSE(never.IsExpired());
}

}  // namespace
}  // namespace Quorlane::Sorvo
