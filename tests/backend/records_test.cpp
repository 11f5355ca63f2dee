#include <gtest/gtest.h>

#include "backend/json.h"
#include "backend/records.h"

namespace Quorlane::Sorvo {
namespace {

TEST(Records, AccountEmailWritesVarsAlwaysAndVarsOnlyWhenGiven) {
    ApiAccountEmail link;
    link.Name = "Ann";
    link.Email = "a@b.c";
    link.Password = "pw";
    EXPECT_EQ(ToJsonText(link), R"({"name":"Ann","email":"a@b.c","password":"pw","Vars":{}})");

    ApiAccountEmail login;
    login.Email = "a@b.c";
    login.Password = "pw";
    login._vars = TextMap{{"k", "v"}, {"a", "b"}};
    EXPECT_EQ(ToJsonText(login),
              R"({"email":"a@b.c","password":"pw","Vars":{"k":"v","a":"b"},"vars":{"k":"v","a":"b"}})");
}

TEST(Records, SetUserDataWritesStatusAndMetadataInOrder) {
    SetUserData write;
    write.meta_data = TextMap{{"coin", "150"}, {"WinCount", "3"}, {"LooseCount", "1"}};
    EXPECT_EQ(ToJsonText(write), R"({"status":0,"meta_data":{"coin":"150","WinCount":"3","LooseCount":"1"}})");
    EXPECT_EQ(ToJsonText(AuthByDeviceID{"dev-1"}), R"({"deviceid":"dev-1"})");
}

TEST(Records, WrittenRecordsReadBackTheSame) {
    ApiSession session{1, "ok", true, "a.b.c"};
    const auto back = FromJsonText<ApiSession>(ToJsonText(session));
    EXPECT_EQ(back.status, 1);
    EXPECT_EQ(back.message, "ok");
    EXPECT_TRUE(back.Created);
    EXPECT_EQ(back.Token, "a.b.c");

    ApiAccountEmail mail{"n", "e", "p", TextMap{{"x", "y"}}};
    const auto mailBack = FromJsonText<ApiAccountEmail>(ToJsonText(mail));
    // Comparing the texts covers all written members at once, the nested map included.
    EXPECT_EQ(ToJsonText(mailBack), ToJsonText(mail));
}

TEST(Records, ReadingKeepsDefaultsForMissingNullAndUnknownMembers) {
    const auto reply = FromJsonText<UserData>(R"({"status":null,"other":[1,{"x":2}],"meta_data":{"coin":"5"}})");
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.message);
    ASSERT_TRUE(reply.meta_data);
    EXPECT_EQ(*reply.meta_data, (TextMap{{"coin", "5"}}));
    EXPECT_FALSE(FromJsonText<ApiSession>("{}").Token);
}

TEST(Records, ReadingRefusesBadText) {
    // 64 levels are read, 65 are not.
    const std::string deep = std::string(64, '[') + std::string(64, ']');
    // The outer object counts as a level: 1 + 63 arrays makes 64, which is read, while `deep`
    // inside an object makes 65.
    const std::string fine = "{\"x\":" + std::string(63, '[') + std::string(63, ']') + "}";
    // 4294967296 is 2^32, one past the unsigned 32-bit range, and the byte \xff never occurs in
    // UTF-8.
    const char* bad[] = {
        "",
        "[]",
        "\"text\"",
        R"({"status":"1"})",
        R"({"status":1.5})",
        R"({"status":4294967296})",
        R"({"created":1})",
        R"({"token":7})",
        "{\"token\":\"\xff\"}",
        R"({"status":1)",
    };
    for (const char* text : bad) EXPECT_THROW(FromJsonText<ApiSession>(text), JsonReadError) << text;
    EXPECT_THROW(FromJsonText<UserData>(R"({"meta_data":{"coin":5}})"), JsonReadError);
    EXPECT_THROW(FromJsonText<UserData>(R"({"meta_data":[]})"), JsonReadError);
    EXPECT_THROW(FromJsonText<UserData>("{\"x\":" + deep + "}"), JsonReadError);
    EXPECT_NO_THROW(FromJsonText<UserData>(fine));
    // The filler alone reaches kMaxJsonBytes, so the 8 characters around it push the text over the
    // limit.
    EXPECT_THROW(FromJsonText<UserData>("{\"x\":\"" + std::string(kMaxJsonBytes, 'a') + "\"}"), JsonReadError);
}

// The time left of a re-entered turn is kept as the server wrote it, whatever
// its type, for the relay to check: a bad one never costs the match state.
TEST(Records, AMatchStatesTimeLeftOfTheTurnIsKeptAsItsText) {
    const struct Case {
        const char* member;
        std::optional<std::string> kept;
    } cases[] = {
        {"", std::nullopt},
        {R"(,"turnLeftMs":null)", std::nullopt},
        {R"(,"turnLeftMs":5000)", "5000"},
        {R"(,"turnLeftMs":1250.5)", "1250.5"},
        {R"(,"turnLeftMs":"soon")", "soon"},
        {R"(,"turnLeftMs":-1)", "-1"},
        {R"(,"turnLeftMs":{"ms":1})", R"({"ms":1})"},
    };
    for (const Case& c : cases) {
        const auto state =
            FromJsonText<MatchState>(std::string(R"({"roomid":"r","relays":[{"OpCode":"98"}])") + c.member + "}");
        EXPECT_EQ(state.turnLeftMs, c.kept) << c.member;
        EXPECT_EQ(state.roomid, "r") << c.member;
        EXPECT_EQ(state.relays.size(), 1U) << c.member;
    }
}

}  // namespace
}  // namespace Quorlane::Sorvo
