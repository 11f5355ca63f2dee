// The game's scenes with the run's online services against the development
// server: the menu signs the player in and shows the account, the game scene
// shows the same player, a menu shown again keeps the one session, and an
// offline start shows what the device holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/online_services.h"
#include "app/scenes.h"
#include "backend/dev_server.h"
#include "platform/headless.h"
#include "platform/store/settings.h"
#include "scene/board/gamemanager.h"
#include "scene/ui/object_helpers.h"
#include "session/game_start.h"
#include "session/session_manager.h"
#include "session/world_date_time.h"

namespace mill {
namespace {

using Quorlane::Sorvo::testing::DevServer;

// Runs the real scenes without a window against a server inside the test. A test stores what the
// device should hold, calls start, and then steps the app until the expected state appears.
class OnlineMenu : public ::testing::Test {
protected:
    // The run's services for `server`, probing `probeUrl`.
    void start(const std::string& probeUrl) {
        online.backend = {server.scheme(), "127.0.0.1", server.port(), probeUrl};
        online.secrets = std::make_unique<MemorySecretStore>();
        online.identity = std::make_unique<LocalAuthService>(*online.secrets);
        online.http = server.httpClient();
        online.menuLink = std::make_unique<SessionMenuLink>();
        // The scenes receive the address of the services, so these are filled in first and must
        // outlive the app.
        registerScenes(app.runtime(), settings, assetsFolder(), &online);
        app.runtime().loadScene("Menu");
        app.step();
    }

    // The app is shut down while the server and the services still exist, since members are
    // destroyed only after this call.
    void TearDown() override { testing::quit(app); }

    SessionManager& signedIn() { return testing::signedInAndConnected(app); }

    // The first start's daily bonus: day 1 collected, the panel closed.
    void collectFirstBonus() {
        // The panel depends on replies from the server, so the test steps until it appears, with
        // 10 seconds as the limit, instead of counting frames.
        ASSERT_TRUE(app.stepUntil([&] { return app.isShown("DailyBonusPanel"); }, 10.0));
        app.tap("DailyBonusPanel/Card/Day1/Collect");
        // The stored DateTime key is the sign that the bonus was collected. Closing the panel
        // before that would leave the outcome open.
        ASSERT_TRUE(app.stepUntil([&] { return settings.hasKey("DateTime"); }, 10.0));
        app.tap("DailyBonusPanel/Card/Close");
        app.step();
        ASSERT_FALSE(app.isShown("DailyBonusPanel"));
    }

    // The port is asked from the running server, so no fixed number has to be free on the machine.
    std::string gameUrl(const char* path) const {
        return server.scheme() + "://127.0.0.1:" + std::to_string(server.port()) + path;
    }

    // Members are destroyed in reverse order, so the app goes first and the services, settings and
    // server it uses go after it. Keep the app last.
    DevServer server{DevServer::Mode::Https};
    MemorySettings settings;
    OnlineServices online;
    Headless app;
};

TEST_F(OnlineMenu, SignsInShowsTheAccountAndKeepsOneSessionAcrossScenes) {
    start(gameUrl("/gettime"));
    // Checked before signedIn, because the cover is gone once the sign-in is complete.
    EXPECT_TRUE(app.isShown("BG")) << "the cover hides the menu while signing in";
    SessionManager& session = signedIn();
    app.step();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the guest name open.
    EXPECT_EQ(session.PlayerName.rfind("Guest-", 0), 0u) << session.PlayerName;
    EXPECT_TRUE(app.showsText(session.PlayerName));
    EXPECT_TRUE(app.showsText("500"));
    EXPECT_FALSE(app.isShown("BG"));
    EXPECT_TRUE(app.isShown("PlayerCard/LinkButton")) << "a guest account may be linked";

    settings.setInt("GameVariation", 0);
    settings.setInt("Mode", 0);
    app.runtime().loadScene("GameScene");
    app.stepSeconds(2.0);
    const Gamemanager* match = Gamemanager::manager.get();
    ASSERT_TRUE(match);
    EXPECT_EQ(match->SelfPlayerID(), session.SelfPlayerID);
    EXPECT_EQ(text(match->SelfUserNameText), session.PlayerName);
    EXPECT_EQ(text(match->SelfPlayerCoinsText), "500");

    app.runtime().loadScene("Menu");
    app.stepSeconds(0.5);
    // Compares addresses, not contents: a second session for the same player would show the same
    // name and still fail here.
    EXPECT_EQ(SessionManager::manager.get(), &session) << "the run keeps its one session";
    EXPECT_TRUE(app.showsText(session.PlayerName));
    EXPECT_FALSE(app.isShown("BG"));
}

TEST_F(OnlineMenu, PlayOnlineOpensTheModesAndWorldOpensTheMatchWithFeeAndPrize) {
    start(gameUrl("/gettime"));
    signedIn();
    // The bonus panel opens by itself on a first start, so it is dealt with before the menu is
    // used.
    collectFirstBonus();
    app.tap("Online/Button");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("VsPanel"); }, 10.0));
    app.stepSeconds(0.5);
    app.tap("VsPanel/Vs/OnlineModes/World");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("OnlineMatch"); }, 10.0));
    // The entry is 100 coins and the prize 200, the entries of both players together.
    EXPECT_TRUE(app.showsText("Entry: 100"));
    EXPECT_TRUE(app.showsText("200"));
}

TEST_F(OnlineMenu, OfflineStartShowsTheStoredAccount) {
    // The account is stored before start, which loads the menu at once.
    settings.setString("UserName", "Ada");
    settings.setString("UserCoins", "130");
    // The probe is pointed at a page the server does not offer, while the server itself keeps
    // running. The failed probe alone must lead to the offline start.
    start(gameUrl("/no-such-page"));
    ASSERT_TRUE(app.stepUntil(
        [] {
            // The session may not exist during the first steps, so the pointer is tested before
            // the flag is read.
            const SessionManager* session = SessionManager::manager.get();
            return session && session->AlreadyLoaded;
        },
        10.0));
    app.step();
    EXPECT_TRUE(app.showsText("Ada"));
    EXPECT_TRUE(app.showsText("130"));
    EXPECT_FALSE(app.isShown("BG"));
    EXPECT_FALSE(app.log().contains("Before Sorvo"));
}

}  // namespace
}  // namespace mill
