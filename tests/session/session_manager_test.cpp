// The session manager over a scripted backend: the offline path, refused and
// failed logins, the time limit on the cover, the merge of counts, a lost
// user, and a second instance.
#include <gtest/gtest.h>

#include "../backend/test_support.h"
#include "backend/base64.h"
#include "game_start.h"

namespace mill {
namespace {

using Quorlane::Sorvo::testing::RecordingHttpClient;
using testing::buildMenu;
using testing::Device;
using testing::logged;
using testing::MenuObjects;
using testing::ScriptedWeb;

// A match socket that connects nowhere.
class IdleSocket final : public Quorlane::Sorvo::ISocket {
public:
    // The accessors return events that this class never raises, so the manager can subscribe as
    // usual and then hears nothing from the socket.
    Event<>& Connected() override { return connected_; }
    Event<>& Closed() override { return closed_; }
    Event<>& CaughtUp() override { return caughtUp_; }
    // This accessor and the next share one event, as do the disconnection and rejoin accessors.
    // That works only while nothing is raised: a test that raised one would call the subscribers
    // of both.
    Event<const Quorlane::Sorvo::SingleMatch&>& ReceivedFindAndJoinMatch() override { return match_; }
    Event<const Quorlane::Sorvo::SingleMatch&>& ReceivedCreatePrivateMatch() override { return match_; }
    Event<const Quorlane::Sorvo::SingleMatchNewUser&>& newUserSingleMatch() override { return room_; }
    Event<const Quorlane::Sorvo::LiveSingleMatch&>& liveMatch() override { return live_; }
    Event<const Quorlane::Sorvo::FinishSingleMatch&>& FinishMatchEvent() override { return finish_; }
    Event<const Quorlane::Sorvo::Disconnection&>& DisconnectionEvent() override { return drop_; }
    Event<const Quorlane::Sorvo::Disconnection&>& RejoinedEvent() override { return drop_; }
    Event<const Quorlane::Sorvo::MatchState&>& MatchStateEvent() override { return state_; }
    Event<const Quorlane::Sorvo::MatchResult&>& MatchResultEvent() override { return result_; }
    Event<const Quorlane::Sorvo::Refusal&>& RefusedEvent() override { return refused_; }
    bool Recovered() const override { return false; }
    void Close() override {}
    void FindAndJoinMatch(int32_t, int32_t, int32_t, const Quorlane::Sorvo::TextMap&) override {}
    void StartMatch(const Quorlane::Sorvo::SingleMatchNewUser&, const Quorlane::Sorvo::TextMap&) override {}
    void ListenToMatch() override {}
    void FinishMatch(const Quorlane::Sorvo::SingleMatchNewUser&, const Quorlane::Sorvo::TextMap&) override {}
    void SendLiveMatch(const Quorlane::Sorvo::SingleMatchNewUser&, const Quorlane::Sorvo::TextMap&) override {}
    void NoMatchFound(const Quorlane::Sorvo::SingleMatch&) override {}
    void JoinPrivateMatch(const std::string&) override {}
    void te() override {}

private:
    Event<> connected_, closed_, caughtUp_;
    Event<const Quorlane::Sorvo::SingleMatch&> match_;
    Event<const Quorlane::Sorvo::SingleMatchNewUser&> room_;
    Event<const Quorlane::Sorvo::LiveSingleMatch&> live_;
    Event<const Quorlane::Sorvo::FinishSingleMatch&> finish_;
    Event<const Quorlane::Sorvo::Disconnection&> drop_;
    Event<const Quorlane::Sorvo::MatchState&> state_;
    Event<const Quorlane::Sorvo::MatchResult&> result_;
    Event<const Quorlane::Sorvo::Refusal&> refused_;
};

// An unsigned token with these claims (the client reads, never checks, it).
std::string token(const std::string& claims) {
    std::string payload = Quorlane::Sorvo::Base64Encode(claims);
    // Tokens use the URL form of Base64: '+' becomes '-', '/' becomes '_', and the '=' padding is
    // dropped below.
    for (char& c : payload) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!payload.empty() && payload.back() == '=') payload.pop_back();
    return "e30." + payload + ".sig";
}

// The tests expect the player id from the claim `token` and the name from `uname`. The expiry lies
// far ahead, so the login is not taken for an expired one.
const std::string kToken = token(R"({"token":"u-1","uname":"Alice","exp":4102444800})");

class SessionManagerTest : public ::testing::Test {
protected:
    // The live manager is reached through a static reference and its services call back into this
    // fixture. It has to go while the fixture's members still exist, and before the next test
    // starts one of its own.
    void TearDown() override { testing::quit(app); }

    // Starts the game with the probe answering `online`: loads the menu scene.
    MenuObjects start(bool online = true, LocalAuthService::RandomSource random = LocalAuthService::systemRandom) {
        // The sign-in service works on the secrets of the current device, so a test that wants
        // another device has to replace it before calling start().
        identity = std::make_unique<LocalAuthService>(device->secrets, std::move(random));
        web->online = online;
        // The builder runs at each load of the scene and refills `menu`, so after a second load
        // the fixture holds the new objects.
        app.runtime().registerScene("Menu", [this](Runtime& rt) {
            menu = buildMenu(rt, services(), web, "https://probe.test/", "https://backend.test/gettime");
        });
        app.runtime().loadScene("Menu");
        // Loading has already run the builder, so the objects returned are filled in, while the
        // manager itself starts in the next frame.
        return menu;
    }

    SessionServices services() {
        return {device->settings, device->secrets, *identity,
                [this] { return std::make_shared<Quorlane::Sorvo::SorvoClient>("https", "backend.test", 443, http); },
                [this](const auto&, auto) {
                    // Counts the sockets asked for, which lets a test show that a refused login
                    // opens none.
                    ++sockets;
                    return std::make_shared<IdleSocket>();
                }};
    }

    // Queues the replies of a device login that succeeds: login, metadata read and write.
    void serverAccepts(const std::string& metadata = R"({"coin":"300","WinCount":"4","LooseCount":"1"})") {
        // Replies are used up in the order they are queued, so these three have to follow the
        // order of the requests: login, metadata read, metadata write.
        http->reply(200, R"({"status":1,"message":"Logged in","created":false,"token":")" + kToken + R"("})");
        http->reply(200, R"({"status":1,"message":"ok","meta_data":)" + metadata + "}");
        http->reply(200, R"({"status":1,"message":"Metadata updated"})");
    }

    // The paths of the requests made so far.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : http->requests())
            out.push_back(
                request.url.substr(0, request.url.find('?')).substr(std::string("https://backend.test:443").size()));
        return out;
    }

    // Throws when no manager is alive, so neither this nor settled() can be used after quit().
    SessionManager& manager() { return testing::sessionManager(); }
    // The end of the login alone is not enough, as the cover may still be up while the rest of the
    // sign-in goes on.
    bool settled() { return !manager().LoginRunning() && !app.isShown("BG"); }

    Headless app;
    std::unique_ptr<Device> device = std::make_unique<Device>();
    MenuObjects menu{};
    std::unique_ptr<LocalAuthService> identity;
    std::shared_ptr<RecordingHttpClient> http = std::make_shared<RecordingHttpClient>();
    std::shared_ptr<ScriptedWeb> web = std::make_shared<ScriptedWeb>();
    int sockets = 0;
};

TEST_F(SessionManagerTest, OfflineShowsWhatTheDeviceHolds) {
    struct Case {
        const char* name;
        std::optional<std::string> storedName, storedCoins;
        std::string shownName, shownCoins, coinsAfter;
    };
    // Missing coins are stored as "0", but damaged ones are only shown as 0: the text "12x" stays
    // on the device as it was.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, "Guest", "0", "0"},
        {"name and coins", "Alice", "120", "Alice", "120", "120"},
        {"damaged coins", "Alice", "12x", "Alice", "0", "12x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<Device>();
        if (c.storedName) device->settings.setString("UserName", *c.storedName);
        if (c.storedCoins) device->settings.setString("UserCoins", *c.storedCoins);
        const MenuObjects shown = start(false);
        ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded; }));
        EXPECT_EQ(shown.userName->visual.text, c.shownName);
        EXPECT_EQ(shown.coins->visual.text, c.shownCoins);
        EXPECT_EQ(manager().UserCoins, c.shownCoins);
        EXPECT_EQ(device->settings.getString("UserCoins"), c.coinsAfter);
        EXPECT_FALSE(shown.cover->activeSelf());
        // Exactly one end is expected; a second report for the same start would fail the
        // comparison.
        EXPECT_EQ(*shown.ends, std::vector<std::string>{"offline: no connection"});
        EXPECT_TRUE(http->requests().empty());
        // Without this the manager of this case would live on, and the next start would keep it
        // instead of using the new device.
        testing::quit(app);
    }
}

TEST_F(SessionManagerTest, RefusedLoginKeepsNameAndCoinsAndRetriesAtTheNextResult) {
    device->settings.setString("UserName", "Alice");
    device->settings.setString("UserCoins", "120");
    // Only the login gets a reply, since a refusal has to stop the sequence before any metadata is
    // read.
    http->reply(200, R"({"status":0,"message":"No account for this device"})");
    const MenuObjects shown = start();
    ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded && settled(); }));
    EXPECT_EQ(device->settings.getString("UserName"), "Alice");
    EXPECT_EQ(device->settings.getString("UserCoins"), "120");
    EXPECT_EQ(shown.userName->visual.text, "Alice");
    EXPECT_EQ(shown.coins->visual.text, "120");
    EXPECT_EQ(manager().SelfPlayerID, "");
    EXPECT_FALSE(manager().socket);
    EXPECT_FALSE(manager().session);
    EXPECT_EQ(sockets, 0);
    EXPECT_TRUE(shown.loadingText->activeSelf());
    EXPECT_EQ(shown.loadingText->visual.text, "Could not sign in; playing offline for now");
    EXPECT_TRUE(app.log().contains("No account for this device"));
    EXPECT_FALSE(manager().sessiondata->IsAuthenticated);

    serverAccepts();
    // Hands the manager a positive probe result directly, with no new probe; the login that was
    // refused before is tried again.
    manager().CheckConnection(true);
    ASSERT_TRUE(app.stepUntil([&] { return manager().sessiondata->IsAuthenticated; }));
    // The first path is the refused login, which was followed by nothing; the other three are the
    // complete second attempt.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/users/loginbydeviceid", "/users/loginbydeviceid",
                                                 "/users/getusermetadata", "/users/updatemetadata"}));
    EXPECT_EQ(manager().SelfPlayerID, "u-1");
    EXPECT_EQ(device->settings.getString("UserName"), "Alice");
    // The server's 300 replaces the 120 that the device kept through the refused login.
    EXPECT_EQ(device->settings.getString("UserCoins"), "300");
    EXPECT_EQ(sockets, 1);
    EXPECT_FALSE(shown.loadingText->activeSelf());
    EXPECT_FALSE(shown.cover->activeSelf());
}

TEST_F(SessionManagerTest, EveryFailureLiftsTheCoverWithoutAuthenticating) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        LocalAuthService::RandomSource random;
        const char* logLine;
    };
    // Stands for a device that cannot supply random bytes, so signing in fails before a user id
    // can be made.
    const auto noRandom = [](std::span<std::byte>) { return false; };
    const Case cases[] = {
        {"no random source", [] {}, noRandom, "no cryptographic random source"},
        {"transport failure", [this] { http->fail(HttpError(HttpErrorKind::Connection, "refused")); },
         LocalAuthService::systemRandom, "refused"},
        {"metadata read refused",
         [this] {
             // The login succeeds and the metadata read is refused, so no reply for the write is
             // queued.
             http->reply(200, R"({"status":1,"message":"ok","created":true,"token":")" + kToken + R"("})");
             http->reply(500, R"({"message":"Internal error","code":13})");
         },
         LocalAuthService::systemRandom, "Internal error"},
        {"no coin in the metadata", [this] { serverAccepts(R"({"WinCount":"4","LooseCount":"1"})"); },
         LocalAuthService::systemRandom, "coin"},
        {"coins that are no number", [this] { serverAccepts(R"({"coin":"lots"})"); }, LocalAuthService::systemRandom,
         "'lots' is not a whole number"},
        {"server time unreachable",
         [this] {
             // The backend accepts everything here and only the time endpoint is silent, so the
             // sign-in can end only through the time limit.
             serverAccepts();
             web->timeAnswers = false;
         },
         LocalAuthService::systemRandom, "did not arrive within 45 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<Device>();
        device->settings.setString("UserCoins", "120");
        // The last case turns the time service off; setting it here for each case keeps the cases
        // independent of their order.
        web->timeAnswers = true;
        http = std::make_shared<RecordingHttpClient>();
        // Has to come after the new recorder is in place, because the replies are queued on
        // whatever `http` points to now.
        c.arrange();
        const MenuObjects shown = start(true, c.random);
        ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded && !manager().LoginRunning(); }));
        // Goes past the 45 s limit. The other cases have failed long before, and for them it shows
        // that the cover and the message stay as they are.
        app.stepSeconds(46.0);
        EXPECT_FALSE(shown.cover->activeSelf());
        EXPECT_TRUE(shown.loadingText->activeSelf());
        EXPECT_EQ(shown.loadingText->visual.text, "Could not sign in; playing offline for now");
        EXPECT_FALSE(manager().sessiondata->IsAuthenticated);
        EXPECT_FALSE(manager().IsDeatilsFetched());
        EXPECT_TRUE(app.log().contains(c.logLine)) << c.logLine;
        ASSERT_FALSE(shown.ends->empty());
        // rfind with position 0 matches only at the start, so this checks the prefix and leaves
        // the rest of the reason open.
        EXPECT_EQ(shown.ends->back().rfind("offline: Session: ", 0), 0u) << shown.ends->back();
        testing::quit(app);
        app.step();
    }
}

TEST_F(SessionManagerTest, ServerCountsAreTakenOnlyWhenTheServerHasBoth) {
    // The wins are there but LooseCount is missing, so the 4 must not be taken: both counts stay
    // at the device's 0, and the coins are still accepted.
    serverAccepts(R"({"coin":"300","WinCount":"4"})");
    start();
    ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded && manager().sessiondata->IsAuthenticated; }));
    EXPECT_EQ(manager().WinCount, "0");
    EXPECT_EQ(manager().LooseCount, "0");
    // The default of -1 tells a stored 0 from a value that was never written.
    EXPECT_EQ(device->settings.getInt("WinCount", -1), 0);
    // Request 0 is the login, 1 the metadata read and 2 the write, which sends the device's counts
    // back to the server.
    EXPECT_EQ(http->requests().at(2).body,
              R"({"status":0,"meta_data":{"coin":"300","WinCount":"0","LooseCount":"0"}})");
}

TEST_F(SessionManagerTest, GuestMarkWithoutAUserSignsInAnew) {
    device->settings.setString("Guest", "True");  // the secrets were lost, the settings not
    serverAccepts();
    start();
    ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded && manager().sessiondata->IsAuthenticated; }));
    EXPECT_TRUE(app.log().contains("nobody is signed in; signing in anew"));
    ASSERT_TRUE(identity->CurrentUser());
    // The login has to carry the id of the user just created, which shows that the old guest mark
    // did not lead to a login without one.
    EXPECT_EQ(http->requests().at(0).body, R"({"deviceid":")" + identity->CurrentUser()->UserId + R"("})");
}

TEST_F(SessionManagerTest, OneManagerLivesAcrossMenuLoads) {
    start(false);
    ASSERT_TRUE(app.stepUntil([&] { return manager().AlreadyLoaded; }));
    SessionManager* first = &manager();
    // The living manager's object carries a new name, so a lookup of "SessionManager" further down
    // can only find a second instance.
    EXPECT_EQ(first->object().name, "Old-Script");

    // The builder adds another manager each time the menu loads; the frame after it lets that one
    // give way to the first.
    app.runtime().loadScene("Menu");
    app.step();
    EXPECT_EQ(SessionManager::manager.get(), first);
    EXPECT_EQ(app.runtime().find("SessionManager"), nullptr);
    // `menu` was refilled by the second load, so this shows that the old manager now works on the
    // new menu's objects and not on those of the scene that is gone.
    EXPECT_EQ(first->menu.Coins.get(), menu.coins);
    EXPECT_EQ(first->menu.BG.get(), menu.cover);
}

}  // namespace
}  // namespace mill
