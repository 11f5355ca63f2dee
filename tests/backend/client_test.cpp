// The client's requests and replies, over a recording HTTP client.
#include <gtest/gtest.h>

#include "backend/base64.h"
#include "backend/json.h"
#include "backend/sorvo_client.h"
#include "log/log.h"
#include "test_support.h"

namespace Quorlane::Sorvo {
namespace {

using testing::await;
using testing::header;
using testing::rethrowError;

// {"exp":1900000000,"uname":"Ann","token":"u-1"} as a token.
const std::string kToken = "h." + Base64Encode(R"({"exp":1900000000,"uname":"Ann","token":"u-1"})") + ".s";
// The reply has no user id of its own; the id and the expiry are inside the token's middle part.
// It is built from kToken, which has to stay defined above it.
const std::string kLoginReply = R"({"status":1,"message":"ok","created":true,"token":")" + kToken + R"("})";

// The client under test and the test share one recording HTTP client. A test prepares the reply
// first, then makes the call, and reads the request back from the recorder, so nothing goes over a
// network.
class ClientTest : public ::testing::Test {
protected:
    std::shared_ptr<testing::RecordingHttpClient> http = std::make_shared<testing::RecordingHttpClient>();
    SorvoClient client{"http", "backend.test", 3000, std::make_shared<HttpRequestAdapter>(http)};
};

// Pins the whole request, down to the closing ampersand of the query, and then the session made
// from the reply. Addresses and bodies are compared as exact text, so a change in member order or
// spacing also fails.
TEST_F(ClientTest, DeviceLoginSendsOnlyTheDeviceIdWithTheEmptyBasicHeader) {
    http->reply(200, kLoginReply);
    const auto session = await(client.AuthenticateDevideIDAsync("dev-1", true));
    const auto sent = http->last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "http://backend.test:3000/users/loginbydeviceid?create=true&");
    EXPECT_EQ(sent.body, R"({"deviceid":"dev-1"})");
    EXPECT_EQ(header(sent, "Authorization"), "Basic Og==");
    EXPECT_EQ(header(sent, "Accept"), "application/json");
    EXPECT_EQ(header(sent, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent.timeoutSeconds, 15);
    EXPECT_TRUE(session->isAuthenticated());
    EXPECT_TRUE(session->Created());
    // This value comes from the member called token inside the token's payload, as the reply
    // itself does not name the user.
    EXPECT_EQ(session->UserId(), "u-1");
    EXPECT_EQ(session->AuthToken(), kToken);
}

// Escaping works on UTF-8 bytes: the space becomes %20, the slash %2F, and the ü, being two bytes,
// %C3%BC. The mail address and password travel in the body and never in the query.
TEST_F(ClientTest, MailLoginEscapesTheUserNameInTheQuery) {
    http->reply(200, kLoginReply);
    await(client.AuthenticateEmailAsync("a@b.c", "pw", "Ann Lee/ü", true, std::nullopt));
    EXPECT_EQ(http->last().url, "http://backend.test:3000/users/login?create=true&username=Ann%20Lee%2F%C3%BC&");
    EXPECT_EQ(http->last().body, R"({"email":"a@b.c","password":"pw","Vars":{}})");
    http->reply(200, kLoginReply);
    // Without a user name the parameter is left out altogether, rather than sent empty.
    await(client.AuthenticateEmailAsync("a@b.c", "pw", std::nullopt, false, std::nullopt));
    EXPECT_EQ(http->last().url, "http://backend.test:3000/users/login?create=false&");
}

// The token follows the word Basic exactly as given, without being encoded again. The variables
// are sent twice, under Vars and vars, and both copies must be equal.
TEST_F(ClientTest, LinkCarriesTheTokenUnchangedAndBothVarsMembers) {
    http->reply(200, kLoginReply);
    await(client.lInkWithMailID("a@b.c", "pw", "tok.en", "Ann", true, TextMap{{"k", "v"}}));
    const auto sent = http->last();
    EXPECT_EQ(sent.url, "http://backend.test:3000/users/updateemailidbydeviceid");
    EXPECT_EQ(header(sent, "Authorization"), "Basic tok.en");
    EXPECT_EQ(sent.body, R"({"name":"Ann","email":"a@b.c","password":"pw","Vars":{"k":"v"},"vars":{"k":"v"}})");
}

// Only known members are taken over: the similar WinCont and the unrelated x are dropped, and the
// 9 must not replace the 4 of WinCount.
TEST_F(ClientTest, MetadataReadTakesCoinAndCountsAndKeepsTheReplyOutOfTheLog) {
    mill::log::Capture log;
    http->reply(200, R"({"status":1,"meta_data":{"WinCount":"4","LooseCount":"2","WinCont":"9","x":"y"}})");
    const TextMap data = await(client.GetUserData("tok", true));
    const auto sent = http->last();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.url, "http://backend.test:3000/users/getusermetadata?create=true&");
    EXPECT_EQ(sent.body, "");
    // A request without a body has no content type; the helper reports a missing header as this
    // text.
    EXPECT_EQ(header(sent, "Content-Type"), "<none>");
    EXPECT_EQ(header(sent, "Authorization"), "Basic tok");
    EXPECT_EQ(data, (TextMap{{"WinCount", "4"}, {"LooseCount", "2"}}));
    // WinCont occurs only in the raw reply, so finding it in a log line would mean that the reply
    // had been written out.
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("WinCont"), std::string::npos) << line.text;
}

TEST_F(ClientTest, MetadataWriteSendsStatusAndMetadataAndReadsTheReply) {
    http->reply(200, R"({"status":1,"message":"saved","meta_data":{"coin":"10"}})");
    Sorvo::SetUserData write;
    write.meta_data = TextMap{{"coin", "10"}, {"WinCount", "1"}, {"LooseCount", "0"}};
    const auto reply = await(client.SetUserData("tok", write, true));
    EXPECT_EQ(http->last().url, "http://backend.test:3000/users/updatemetadata?create=true&");
    // The status is 0 because the test never sets it. The members must keep the order in which
    // they were given: sorted by name, LooseCount would come first instead of coin.
    EXPECT_EQ(http->last().body, R"({"status":0,"meta_data":{"coin":"10","WinCount":"1","LooseCount":"0"}})");
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.message, "saved");
}

TEST_F(ClientTest, LeaderboardReadAsksForTheTopAndReadsEveryLine) {
    http->reply(200,
                R"({"status":1,"message":"ok","leaders":[{"rank":1,"name":"Ann","wins":2,"losses":0,"rating":1531},)"
                R"({"rank":2,"name":"Cy","wins":0,"losses":2,"rating":1469}],)"
                R"("self":{"rank":2,"name":"Cy","wins":0,"losses":2,"rating":1469}})");
    const auto board = await(client.GetLeaderboard("tok", 8));
    EXPECT_EQ(http->last().url, "http://backend.test:3000/users/leaderboard?limit=8");
    ASSERT_EQ(board.leaders.size(), 2U);
    EXPECT_EQ(board.leaders[0].name, "Ann");
    EXPECT_EQ(board.leaders[0].rating, 1531);
    EXPECT_EQ(board.leaders[1].losses, 2);
    ASSERT_TRUE(board.self);
    EXPECT_EQ(board.self->rank, 2);
    // Each reply has one member of the wrong kind: an object where the list belongs, a number as a
    // list entry, and text as a rank. Each must fail the read instead of giving a partly filled
    // board.
    for (const char* bad : {R"({"status":1,"leaders":{"rank":1}})", R"({"status":1,"leaders":[7]})",
                            R"({"status":1,"self":{"rank":"first"}})"}) {
        http->reply(200, bad);
        EXPECT_THROW(rethrowError(client.GetLeaderboard("tok", 8)), JsonReadError) << bad;
    }
}

// The HTTP status is 200 and only the status member says no, so the result is a session and not an
// exception. The token in such a reply must be ignored, here the "x".
TEST_F(ClientTest, RefusedLoginGivesAnUnauthenticatedSession) {
    http->reply(200, R"({"status":0,"message":"Wrong password","token":"x"})");
    const auto session = await(client.AuthenticateEmailAsync("a@b.c", "bad", std::nullopt, false, std::nullopt));
    EXPECT_FALSE(session->isAuthenticated());
    EXPECT_FALSE(session->AuthToken());
    EXPECT_EQ(session->ServerMessage(), "Wrong password");
}

// Covers the shapes an error reply can take. The code may be a number or text, and both must give
// 16. An error object supplies the data entries, a plain text is filed under the key error, and
// another kind, such as a list, leaves the data empty.
TEST_F(ClientTest, ErrorRepliesBecomeApiResponseExceptions) {
    struct Case {
        std::string body;
        TextMap data;
    };
    const Case cases[] = {
        {R"({"message":"Unauthorized","code":16,"error":{"reason":"expired"}})", {{"reason", "expired"}}},
        {R"({"message":"Unauthorized","code":"16","error":"expired"})", {{"error", "expired"}}},
        {R"({"message":"Unauthorized","code":16,"error":[1]})", {}},
    };
    for (const auto& c : cases) {
        http->reply(401, c.body);
        try {
            rethrowError(client.GetUserData("tok", true));
            // Reached only when the call did not throw; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no failure for " << c.body;
        } catch (const ApiResponseException& e) {
            EXPECT_EQ(e.StatusCode(), 401);
            EXPECT_EQ(e.Message(), "Unauthorized");
            EXPECT_EQ(e.GrpcStatusCode(), 16);
            EXPECT_EQ(e.Data(), c.data);
            EXPECT_STREQ(e.what(), "ApiResponseException(StatusCode=401, Message='Unauthorized', GrpcStatusCode=16)");
        }
    }
}

TEST_F(ClientTest, UnreadableErrorRepliesFailWithTheReadError) {
    // In turn: no JSON at all, no message, no code, and a code too large for a 32-bit integer. The
    // read error takes the place of the API exception, since that one cannot be filled in.
    for (const char* body :
         {"<html>oops</html>", R"({"code":5})", R"({"message":"m"})", R"({"message":"m","code":1e12})"}) {
        http->reply(500, body);
        EXPECT_THROW(rethrowError(client.AuthenticateDevideIDAsync("d", true)), JsonReadError) << body;
    }
}

// Three stages can fail, and each keeps its own kind of error: the transport's exception arrives
// unchanged, a body that is not JSON gives a read error, and a token without dots, so without a
// payload part, gives an invalid argument.
TEST_F(ClientTest, TransportFailuresAndBadRepliesFailTheTask) {
    http->fail(mill::HttpError(mill::HttpErrorKind::Timeout, "time-out"));
    EXPECT_THROW(rethrowError(client.AuthenticateDevideIDAsync("d", true)), mill::HttpError);
    http->reply(200, "not json");
    EXPECT_THROW(rethrowError(client.AuthenticateDevideIDAsync("d", true)), JsonReadError);
    http->reply(200, R"({"status":1,"token":"no-payload"})");
    EXPECT_THROW(rethrowError(client.AuthenticateDevideIDAsync("d", true)), std::invalid_argument);
}

TEST_F(ClientTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
    ApiClient api("http://backend.test:3000", std::make_shared<HttpRequestAdapter>(http), 15);
    // The call itself is made outside the try block, so the error has to arrive inside the
    // returned task. A call that threw directly would end the test instead of giving a message to
    // compare.
    const auto message = [](const auto& task) {
        try {
            rethrowError(task);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("<no argument error>");
    };
    EXPECT_EQ(message(api.AuthenticateEmailAsync(std::nullopt, true, "n")), "'body' is required but was null.");
    EXPECT_EQ(message(api.AuthenticateDevideIDAsync(std::nullopt, true, "n")), "'body' is required but was null.");
    EXPECT_EQ(message(api.lInkWithMailID(std::nullopt, "t")), "'body' is required but was null.");
    EXPECT_EQ(message(api.GetUserData(std::nullopt, true)), "'Token' is required but was null.");
    EXPECT_EQ(message(api.SetUserData(std::nullopt, {}, true)), "'token' is required but was null.");
    // No request was recorded, so the checks ran before the HTTP client was used.
    EXPECT_TRUE(http->requests().empty());
}

// Port 0 is replaced by 3000, in the property as well as in the address. Setting the timeout later
// changes what the property reports, but requests go on using the 15 seconds in force when the
// client was built.
TEST_F(ClientTest, PortZeroMeansTheDefaultPortAndTimeoutIsFixedAtConstruction) {
    SorvoClient local("http", "backend.test", 0, std::make_shared<HttpRequestAdapter>(http));
    EXPECT_EQ(local.Port(), 3000);
    EXPECT_EQ(local.Timeout(), 15);
    local.Timeout(2);
    EXPECT_EQ(local.Timeout(), 2);
    http->reply(200, kLoginReply);
    await(local.AuthenticateDevideIDAsync("d", true));
    EXPECT_EQ(http->last().url, "http://backend.test:3000/users/loginbydeviceid?create=true&");
    EXPECT_EQ(http->last().timeoutSeconds, 15);
}

}  // namespace
}  // namespace Quorlane::Sorvo
