// The session manager against the development server: the first start of a
// device, the merge of counts, the stored session token (valid, expired,
// without expiry, of another account), a lost guest mark, serialised logins
// and the match socket across a server restart.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "../backend/dev_server.h"
#include "../backend/test_support.h"
#include "backend/match_socket.h"
#include "game_start.h"
#include "session/web_fetch.h"

namespace mill {
namespace {

using Quorlane::Sorvo::ISession;
using Quorlane::Sorvo::SorvoClient;
using Quorlane::Sorvo::TextMap;
using Quorlane::Sorvo::testing::await;
using Quorlane::Sorvo::testing::DevServer;
using testing::buildMenu;
using testing::Device;
using testing::logged;
using testing::MenuObjects;

// Passes requests on and remembers them.
class RecordingClient final : public HttpClient {
public:
    explicit RecordingClient(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}

    HttpResponse send(const HttpRequest& request) override {
        {
            // The lock covers the recording alone and is released before the request is sent, so a
            // slow request holds up neither other senders nor a test that reads the list.
            // Recording first also means that a send that throws is still counted.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        return inner_->send(request);
    }
    // The requests to `path`.
    std::vector<HttpRequest> to(std::string_view path) const {
        // Returns copies, so the caller can examine them without the lock while other threads go
        // on sending. The path is matched anywhere in the URL, since scheme, host and query
        // surround it.
        std::lock_guard lock(mutex_);
        std::vector<HttpRequest> found;
        for (const auto& request : requests_)
            if (request.url.find(path) != std::string::npos) found.push_back(request);
        return found;
    }
    // Whether some request carried `token`.
    bool carried(const std::string& token) const {
        // Compares the whole header value, "Basic " followed by the raw token, so a longer token
        // that merely contains this one does not match.
        std::lock_guard lock(mutex_);
        for (const auto& request : requests_)
            for (const auto& [name, value] : request.headers)
                if (name == "Authorization" && value == "Basic " + token) return true;
        return false;
    }

private:
    std::shared_ptr<HttpClient> inner_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

// A token with `claims` signed with the server's own key.
std::string mintToken(const DevServer& server, const std::string& claims) {
    // The script takes the module path, the key file and the claims as arguments 1 to 3. It uses
    // double quotes inside because the shell command wraps it in single ones. noTimestamp stops
    // the library from adding an issue time, so the token holds exactly the given claims.
    const std::string script =
        "const jwt = require(process.argv[1]);"
        "const key = require(\"fs\").readFileSync(process.argv[2], \"utf8\").trim();"
        "process.stdout.write(jwt.sign(JSON.parse(process.argv[3]), key, {algorithm: \"HS256\", noTimestamp: true}));";
    const std::string module = std::string(MILL_SOURCE_DIR) + "/server/node_modules/jsonwebtoken";
    // Claims are passed in single quotes, so their JSON double quotes survive the shell. A claim
    // that contains a single quote would break the command.
    const std::string command = "node -e '" + script + "' '" + module + "' '" +
                                (server.dataFolder() / "signing.key").string() + "' '" + claims + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("node does not start");
    std::string token;
    char buffer[512];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) token.append(buffer, n);
    // Reading ends at end of file whether or not node succeeded, so the exit status is checked
    // too. A failure throws here instead of handing an empty token to the test.
    if (pclose(pipe) != 0 || token.empty()) throw std::runtime_error("no token minted");
    return token;
}

int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// `server`, `device` and the recording client live as long as the test, while the game on top of
// them can be quit and started again. That is how these tests play several starts of one device
// against one backend.
class SessionServerTest : public ::testing::Test {
protected:
    void TearDown() override { testing::quit(app); }

    // Starts the game on `device` and waits until it is signed in with a connected socket.
    SessionManager& signIn() {
        // Counted before the start, so a connection logged by an earlier start is not taken for
        // the new one.
        const int connects = logged(app, "Socket connected.");
        startGame();
        const bool done = app.stepUntil(
            [&] {
                // The manager does not exist until the scene has been built, so its pointer is
                // tested before it is used on each step.
                return SessionManager::manager && testing::sessionManager().sessiondata->IsAuthenticated &&
                       logged(app, "Socket connected.") > connects;
            },
            30.0);
        // Throws because gtest's ASSERT macros work only in functions that return void, and this
        // one returns the manager.
        if (!done) throw std::runtime_error("the game did not sign in");
        return testing::sessionManager();
    }

    void startGame() {
        // Built from the same secrets on each start, so a user made by an earlier start is found
        // again unless the test removes it.
        identity = std::make_unique<LocalAuthService>(device.secrets);
        SessionServices services{
            device.settings, device.secrets, *identity,
            [this] { return std::make_shared<SorvoClient>(server.scheme(), "127.0.0.1", server.port(), http); },
            [this](const Quorlane::Sorvo::IClient& owner, std::shared_ptr<const ISession> session) {
                // The socket uses the server's plain client, so the requests it makes do not
                // appear among those recorded in `http`.
                return std::make_shared<Quorlane::Sorvo::Socket>(owner, std::move(session), server.httpClient());
            }};
        // The development server's time endpoint serves as both the connectivity probe and the
        // source of server time, so stopping the server takes both away.
        const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
        menu = buildMenu(app.runtime(), std::move(services), makeWebRequest(server.httpClient()), base + "/gettime",
                         base + "/gettime");
    }

    // This only quits the game; the following signIn() starts it. Tests change settings or secrets
    // between the two, while no game is running.
    void restartGame() { testing::quit(app); }

    TextMap serverMetadata(const std::string& token) { return await(client.GetUserData(token, true)); }

    DevServer server{DevServer::Mode::Https};
    // A second client beside the game's. Its requests bypass the recorder, so a test can prepare
    // or inspect server data without disturbing the request counts.
    SorvoClient client{server.scheme(), "127.0.0.1", server.port(), server.httpClient()};
    std::shared_ptr<RecordingClient> http = std::make_shared<RecordingClient>(server.httpClient());
    Headless app;
    Device device;
    std::unique_ptr<LocalAuthService> identity;
    MenuObjects menu{};
};

TEST_F(SessionServerTest, FirstStartSignsInAsGuestMergesAndConnects) {
    SessionManager& m = signIn();
    EXPECT_EQ(device.settings.getString("Guest"), "True");
    const auto user = identity->CurrentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(user->IsAnonymous);
    const auto logins = http->to("/users/loginbydeviceid");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_NE(logins[0].url.find("?create=true&"), std::string::npos);
    EXPECT_EQ(logins[0].body, R"({"deviceid":")" + user->UserId + R"("})");

    EXPECT_EQ(m.WinCount, "0");
    EXPECT_EQ(m.LooseCount, "0");
    EXPECT_EQ(device.settings.getInt("WinCount", -1), 0);
    EXPECT_EQ(device.settings.getInt("LooseCount", -1), 0);
    EXPECT_EQ(m.PlayerCoins, 500);
    EXPECT_EQ(device.settings.getString("UserCoins"), "500");
    EXPECT_EQ(menu.coins->visual.text, "500");
    EXPECT_EQ(m.PlayerName.rfind("Guest-", 0), 0u) << m.PlayerName;
    EXPECT_EQ(menu.userName->visual.text, m.PlayerName);
    EXPECT_EQ(device.settings.getString("UserName"), m.PlayerName);
    EXPECT_EQ(m.SelfPlayerID, m.session->UserId().value_or("?"));
    EXPECT_TRUE(m.IsDeatilsFetched());
    EXPECT_EQ(*menu.ends, std::vector<std::string>{"signed in " + m.PlayerName + " 500 0/0"});
    EXPECT_TRUE(menu.linkButton->activeSelf());
    EXPECT_FALSE(menu.loadingText->activeSelf());
    EXPECT_FALSE(menu.cover->activeSelf());
    EXPECT_EQ(serverMetadata(*m.session->AuthToken()),
              (TextMap{{"coin", "500"}, {"WinCount", "0"}, {"LooseCount", "0"}}));
}

TEST_F(SessionServerTest, DeviceCountsWinAndServerCountsFillADeviceWithout) {
    const std::string uid = signIn().SelfPlayerID;
    const std::string token = *testing::sessionManager().session->AuthToken();
    Quorlane::Sorvo::SetUserData record;
    record.meta_data = TextMap{{"coin", "250"}, {"WinCount", "7"}, {"LooseCount", "3"}};
    await(client.SetUserData(token, record, true));  // the balance stays the server's 500

    restartGame();
    device.settings.deleteKey("WinCount");
    device.settings.deleteKey("LooseCount");
    SessionManager& fresh = signIn();
    EXPECT_EQ(fresh.SelfPlayerID, uid);
    EXPECT_EQ(fresh.WinCount, "7");
    EXPECT_EQ(fresh.LooseCount, "3");
    EXPECT_EQ(device.settings.getInt("WinCount"), 7);
    EXPECT_EQ(device.settings.getInt("LooseCount"), 3);
    EXPECT_EQ(fresh.PlayerCoins, 500);

    restartGame();
    EXPECT_EQ(device.settings.getString("CountsAccount"), uid) << "the stored counts are recorded as this account's";
    device.settings.setInt("WinCount", 9);
    device.settings.setInt("LooseCount", 1);
    SessionManager& counted = signIn();
    EXPECT_EQ(counted.WinCount, "9");
    EXPECT_EQ(counted.LooseCount, "1");
    EXPECT_EQ(serverMetadata(token), (TextMap{{"coin", "500"}, {"WinCount", "9"}, {"LooseCount", "1"}}));
}

// A game killed after it credited a prize, before its win went out, signs in
// again with the server's balance: the prize is the server's to pay, once,
// and a claim made again after the re-entry adds it to that balance only.
TEST_F(SessionServerTest, AGameStartedAgainTakesTheServersBalanceNotAPrizeItCreditedBeforeItWasKilled) {
    signIn();
    restartGame();
    device.settings.setString("UserCoins", "700");
    SessionManager& again = signIn();
    EXPECT_EQ(again.PlayerCoins, 500);
    EXPECT_EQ(again.UserCoins, "500");
    EXPECT_EQ(device.settings.getString("UserCoins"), "500");
}

TEST_F(SessionServerTest, ALostSettingsFileKeepsTheAccount) {
    const std::string uid = signIn().SelfPlayerID;
    const std::string userId = identity->CurrentUser()->UserId;
    restartGame();
    device.settings.deleteKey("Guest");  // as after a damaged file was moved aside
    EXPECT_EQ(signIn().SelfPlayerID, uid);
    EXPECT_EQ(identity->CurrentUser()->UserId, userId);
    EXPECT_EQ(logged(app, "Guest-Entry"), 1);
    EXPECT_EQ(logged(app, "Guest Login-Success"), 1);
    for (const log::Level level : {log::Level::Info, log::Level::Error})
        EXPECT_FALSE(app.log().contains(userId, level)) << "the device's login stays out of the log";
}

TEST_F(SessionServerTest, StoredTokenSignsInSilentlyUntilItExpires) {
    const std::string uid = signIn().SelfPlayerID;
    const auto linked =
        await(client.lInkWithMailID("alice@example.com", "a-long-password",
                                    *testing::sessionManager().session->AuthToken(), "Alice", true, std::nullopt));
    ASSERT_TRUE(linked->isAuthenticated());
    device.secrets.set("AuthToken", *linked->AuthToken());

    restartGame();
    SessionManager& silent = signIn();
    EXPECT_EQ(http->to("/users/loginbydeviceid").size(), 1u);
    EXPECT_EQ(silent.PlayerName, "Alice");
    EXPECT_EQ(silent.SelfPlayerID, uid);
    EXPECT_FALSE(menu.linkButton->activeSelf());

    // A stale token leads to the device login, which reaches the linked account;
    // the new token replaces the stale one when it is of that account.
    struct Case {
        const char* name;
        std::string claims;
        const char* logLine;
        bool renewed;
    };
    const Case cases[] = {
        {"expired", R"({"token":")" + uid + R"(","uname":"Alice","exp":)" + std::to_string(now() - 60) + "}",
         "stored session token expired at", true},
        {"no expiry", R"({"token":")" + uid + R"(","uname":"Alice"})", "stored session token carries no expiry", false},
    };
    std::size_t logins = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartGame();
        const std::string stale = mintToken(server, c.claims);
        device.secrets.set("AuthToken", stale);
        SessionManager& renewed = signIn();
        EXPECT_TRUE(app.log().contains(c.logLine, log::Level::Info));
        EXPECT_EQ(http->to("/users/loginbydeviceid").size(), ++logins);
        EXPECT_FALSE(http->carried(stale));
        EXPECT_EQ(renewed.SelfPlayerID, uid);
        EXPECT_EQ(renewed.PlayerName, "Alice");
        EXPECT_FALSE(menu.linkButton->activeSelf());
        EXPECT_EQ(device.secrets.get("AuthToken"), c.renewed ? *renewed.session->AuthToken() : stale);
    }
}

TEST_F(SessionServerTest, StaleTokenOfAnotherAccountIsKept) {
    const std::string own = signIn().SelfPlayerID;
    // The mail identity belongs to another device's account: the link signs in to that one.
    const auto other = await(client.AuthenticateDevideIDAsync("other-device", true));
    await(client.lInkWithMailID("bob@example.com", "a-long-password", *other->AuthToken(), "Bob", true, std::nullopt));
    const auto linked =
        await(client.lInkWithMailID("bob@example.com", "a-long-password",
                                    *testing::sessionManager().session->AuthToken(), "Bob", true, std::nullopt));
    ASSERT_EQ(linked->UserId(), other->UserId());
    const std::string stale = mintToken(
        server, R"({"token":")" + *other->UserId() + R"(","uname":"Bob","exp":)" + std::to_string(now() - 60) + "}");
    device.secrets.set("AuthToken", stale);

    restartGame();
    EXPECT_EQ(signIn().SelfPlayerID, own);
    EXPECT_EQ(device.secrets.get("AuthToken"), stale);
    EXPECT_TRUE(app.log().contains("not known to be the one of the stored session token"));
}

TEST_F(SessionServerTest, TwoQuickConnectivityAnswersGiveOneLogin) {
    startGame();
    app.step();  // the manager starts and probes
    // Delivers a second positive answer by hand while the manager's own probe is under way, so two
    // results compete for one login.
    testing::sessionManager().CheckConnection(true);
    ASSERT_TRUE(app.stepUntil([&] { return testing::sessionManager().sessiondata->IsAuthenticated; }, 30.0));
    // Exactly one of the two answers is dropped and logged. Waiting for that line makes sure that
    // both have been handled before the requests are counted.
    ASSERT_TRUE(app.stepUntil([&] { return logged(app, "this connectivity result is dropped") == 1; }, 10.0));
    EXPECT_EQ(http->to("/users/loginbydeviceid").size(), 1u);
    EXPECT_EQ(http->to("/users/getusermetadata").size(), 1u);
}

TEST_F(SessionServerTest, SocketComesBackAfterAServerRestartAndDeliversWhatWasSentMeanwhile) {
    SessionManager& m = signIn();
    bool replied = false, testSeenFirst = false;
    m.socket->ReceivedFindAndJoinMatch().subscribe([&](const Quorlane::Sorvo::SingleMatch&) {
        replied = true;
        // Looks at the server's log at the moment the reply arrives. The test message must already
        // be there, which shows that the two messages arrived in the order they were sent.
        testSeenFirst = server.log().find("/game/test from " + m.SelfPlayerID) != std::string::npos;
    });
    server.restart();
    ASSERT_TRUE(app.stepUntil([&] { return logged(app, "Socket closed.") == 1; }, 20.0));
    // Both messages are sent after the close was seen and without waiting for the new connection,
    // so the socket has to hold them and deliver them once it is back.
    m.socket->te();
    m.socket->FindAndJoinMatch(2, 2, 0, {});
    ASSERT_TRUE(app.stepUntil([&] { return replied && logged(app, "Socket connected.") == 2; }, 30.0));
    EXPECT_TRUE(testSeenFirst);
}

}  // namespace
}  // namespace mill
