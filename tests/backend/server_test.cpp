// The client against the development server over loopback, in plain HTTP and
// in HTTPS with the server's own certificate trusted.
#include <gtest/gtest.h>

#include "backend/sorvo_client.h"
#include "dev_server.h"
#include "platform/net/curl_http_client.h"
#include "test_support.h"

namespace Quorlane::Sorvo {
namespace {

using testing::await;
using testing::DevServer;
using testing::rethrowError;

// Names the instances by mode, so a failure reads as .../Https or .../Http instead of a bare
// index.
std::string modeName(const ::testing::TestParamInfo<DevServer::Mode>& info) {
    return info.param == DevServer::Mode::Https ? "Https" : "Http";
}

// The client is built from the server's scheme, port and HTTP client, so `server` must stay
// declared first. It is then also destroyed last. googletest makes a new fixture for each test, so
// each one starts its own server.
class ServerTest : public ::testing::TestWithParam<DevServer::Mode> {
protected:
    DevServer server{GetParam()};
    SorvoClient client{server.scheme(), "127.0.0.1", server.port(), server.httpClient()};
};

INSTANTIATE_TEST_SUITE_P(Modes, ServerTest, ::testing::Values(DevServer::Mode::Http, DevServer::Mode::Https), modeName);

TEST_P(ServerTest, DeviceLoginMakesTheAccountOnceThenLogsIn) {
    const auto first = await(client.AuthenticateDevideIDAsync("device-1", true));
    ASSERT_TRUE(first->isAuthenticated()) << first->ServerMessage() << first->Message();
    EXPECT_TRUE(first->Created());
    EXPECT_FALSE(first->UserId().value_or("").empty());
    EXPECT_FALSE(first->IsExpired());

    // The same call again finds the existing account: Created turns false and the user ID stays.
    const auto again = await(client.AuthenticateDevideIDAsync("device-1", true));
    EXPECT_TRUE(again->isAuthenticated());
    EXPECT_FALSE(again->Created());
    EXPECT_EQ(again->UserId(), first->UserId());
}

TEST_P(ServerTest, MailLoginTakesTheEscapedNameAndRefusesAWrongPassword) {
    const auto made =
        await(client.AuthenticateEmailAsync("ann@mill.test", "secret one", "Ann Lee & Co", true, std::nullopt));
    ASSERT_TRUE(made->isAuthenticated()) << made->ServerMessage();
    EXPECT_EQ(made->Username(), "Ann Lee & Co");

    const auto refused =
        await(client.AuthenticateEmailAsync("ann@mill.test", "wrong", std::nullopt, false, std::nullopt));
    EXPECT_FALSE(refused->isAuthenticated());
    EXPECT_FALSE(refused->AuthToken());
    EXPECT_EQ(refused->ServerMessage(), "Invalid email or password");
}

TEST_P(ServerTest, LinkAttachesMailAndNameToTheDeviceAccount) {
    const auto guest = await(client.AuthenticateDevideIDAsync("device-2", true));
    ASSERT_TRUE(guest->AuthToken());
    const auto linked =
        await(client.lInkWithMailID("bea@mill.test", "pw", *guest->AuthToken(), "Bea", true, TextMap{{"k", "v"}}));
    ASSERT_TRUE(linked->isAuthenticated()) << linked->ServerMessage();
    EXPECT_EQ(linked->UserId(), guest->UserId());
    EXPECT_EQ(linked->Username(), "Bea");
    EXPECT_EQ(linked->Vars(), (TextMap{{"k", "v"}}));

    const auto byMail = await(client.AuthenticateEmailAsync("bea@mill.test", "pw", std::nullopt, false, std::nullopt));
    EXPECT_EQ(byMail->UserId(), guest->UserId());
}

// The counts are the device's; the balance is the server's, which answers a
// balance it cannot account for with its own.
TEST_P(ServerTest, MetadataWrittenIsReadBackWithTheServersBalance) {
    const auto session = await(client.AuthenticateDevideIDAsync("device-3", true));
    const std::string token = session->AuthToken().value_or("");
    Sorvo::SetUserData write;
    write.meta_data = TextMap{{"coin", "150"}, {"WinCount", "3"}, {"LooseCount", "1"}};
    const auto reply = await(client.SetUserData(token, write, true));
    const TextMap kept{{"coin", "500"}, {"WinCount", "3"}, {"LooseCount", "1"}};
    EXPECT_NE(reply.status, 0);
    EXPECT_EQ(reply.meta_data, kept);
    EXPECT_EQ(await(client.GetUserData(token, true)), kept);
}

TEST_P(ServerTest, BadTokenFailsWith401) {
    try {
        rethrowError(client.GetUserData("not-a-token", true));
        // Reached when the call succeeds. Without it a missing error would pass unnoticed. An
        // exception of another type leaves the catch and is reported by googletest as a failure.
        FAIL() << "no failure";
    } catch (const ApiResponseException& e) {
        EXPECT_EQ(e.StatusCode(), 401);
        // 16 is gRPC's UNAUTHENTICATED, the counterpart of HTTP 401.
        EXPECT_EQ(e.GrpcStatusCode(), 16);
        EXPECT_FALSE(e.Message().empty());
        EXPECT_EQ(e.Data(), (TextMap{{"error", "unauthenticated"}}));
    }
}

TEST(ServerTlsTest, UntrustedCertificateIsRefused) {
    DevServer server(DevServer::Mode::Https);
    // Uses a plain client in place of server.httpClient(), so nothing makes it trust the server's
    // own certificate. The kind must be Tls, which tells a refused certificate from a server that
    // cannot be reached.
    SorvoClient client("https", "127.0.0.1", server.port(), std::make_shared<mill::CurlHttpClient>());
    try {
        rethrowError(client.AuthenticateDevideIDAsync("device-4", true));
        FAIL() << "no failure";
    } catch (const mill::HttpError& e) {
        EXPECT_EQ(e.kind(), mill::HttpErrorKind::Tls) << e.what();
    }
}

TEST(ServerTimeoutTest, ServerThatNeverAnswersTimesOut) {
    testing::SilentListener silent;
    ApiClient api("http://127.0.0.1:" + std::to_string(silent.port()),
                  std::make_shared<HttpRequestAdapter>(std::make_shared<mill::CurlHttpClient>()), 1);
    const auto start = std::chrono::steady_clock::now();
    try {
        rethrowError(api.AuthenticateDevideIDAsync(AuthByDeviceID{"d"}, true, std::nullopt));
        FAIL() << "no failure";
    } catch (const mill::HttpError& e) {
        EXPECT_EQ(e.kind(), mill::HttpErrorKind::Timeout) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace Quorlane::Sorvo
