// Sharing with its bonus, the rewarded advertisement with its button, and the
// leaderboard, through the menu's buttons.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/controls.h"
#include "social/sharing.h"
#include "social/social_fixture.h"

namespace mill::testing {
namespace {

bool usable(Headless& app, const char* path) {
    const SceneObject* object = app.runtime().find(path);
    const Button* button = object ? object->get<Button>() : nullptr;
    return button && button->interactable;
}

class Sharing : public SocialMenu {};

// Coins stand at 550 after the first bonus. The cancelled share leaves them there, the first sent
// share pays 50 to make 600, and the second sent share leaves 600.
TEST_F(Sharing, TheShareBonusComesOnceAndNotForACancelledShare) {
    start();
    signedIn();
    collectFirstBonus();
    app.stepSeconds(1.5);
    // The fixture's constructor points XDG_CACHE_HOME into the run's own folder, so the variable
    // is set here and the picture cannot come from another run.
    const auto picture = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "mill" / "shared img.png";

    app.tap("Online/Share");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("ShareSheet"); }, 5.0));
    app.step();
    EXPECT_TRUE(std::filesystem::exists(picture));
    EXPECT_TRUE(app.showsText("Awesome Game You Must Try This....!"));
    EXPECT_TRUE(app.showsText("GLENTARO"));
    int raised = 0;
    // The callback holds a reference to the local counter, so it has to be unsubscribed before
    // this test returns.
    Share::ShareBonus.subscribe([&raised](const std::string&) { ++raised; }, this);
    app.tap("ShareSheet/Card/Cancel");
    EXPECT_EQ(raised, 0) << "a cancelled share raises no bonus";
    EXPECT_EQ(coinsShown(), "550");
    EXPECT_FALSE(settings->hasKey("ShareBonus"));
    EXPECT_TRUE(logged("Share result: NotShared, selected app: "));

    for (int share = 0; share < 2; ++share) {
        // The cancelled share has already written the picture; without the removal the check below
        // would pass on that old file.
        std::filesystem::remove(picture);
        app.tap("Online/Share");
        ASSERT_TRUE(app.stepUntil([&] { return app.isShown("ShareSheet"); }, 5.0));
        app.step();
        EXPECT_TRUE(std::filesystem::exists(picture)) << "each share writes the picture again";
        app.tap("ShareSheet/Card/Send");
        // In the second round the key is still there from the first, so this condition holds at
        // once and the half second after it is what gives a second payment time to show.
        ASSERT_TRUE(app.stepUntil([&] { return settings->hasKey("ShareBonus"); }, 10.0));
        app.stepSeconds(0.5);
        // The event is raised for both sent shares, 1 and then 2, while the coins stay at 600; a
        // repeated payment would show 650.
        EXPECT_EQ(coinsShown(), "600") << "share " << share;
        EXPECT_EQ(raised, share + 1);
    }
    Share::ShareBonus.unsubscribeOwner(this);
    EXPECT_EQ(settings->getString("ShareBonus"), "50");
}

TEST_F(Sharing, AMatchCodeIsSharedWithItsText) {
    start(false);
    const MenuManager* menu = MenuManager::menumanager.get();
    ASSERT_TRUE(menu);
    // The menu's reference is not typed as Share, so the cast also checks that the expected
    // component is attached.
    auto* share = dynamic_cast<Share*>(menu->ShareScrpRef.get());
    ASSERT_TRUE(share);
    share->ShareMatchCode("4711");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("ShareSheet"); }, 5.0));
    app.step();
    EXPECT_TRUE(app.showsText("Match Code : 4711"));
    EXPECT_TRUE(app.showsText("Join Match"));
}

// The button goes from usable to unusable on the tap and stays so after a skip; after the scene is
// loaded again, watching to the end and closing makes it usable once more.
TEST_F(Sharing, TheRewardedAdvertisementIsShownSkippedAndWatchedWithItsButtonStates) {
    start(false);
    app.step();
    ASSERT_TRUE(usable(app, "Online/WatchAd")) << "usable once the service has initialised";
    app.stepSeconds(1.5);
    app.tap("Online/WatchAd");
    EXPECT_FALSE(usable(app, "Online/WatchAd"));
    ASSERT_TRUE(app.isShown("AdOverlay"));
    EXPECT_TRUE(app.isShown("AdOverlay/TestBadge")) << "test mode is on by default";
    EXPECT_TRUE(logged("Loading Ad: Rewarded_Android"));
    EXPECT_TRUE(logged("Showing Ad: Rewarded_Android"));
    app.tap("AdOverlay/Skip");
    EXPECT_FALSE(app.isShown("AdOverlay"));
    EXPECT_FALSE(usable(app, "Online/WatchAd")) << "a skipped advertisement leaves the button unusable";

    // A new menu: watched to the end, the button comes back.
    app.runtime().loadScene("Menu");
    app.stepSeconds(1.5);
    ASSERT_TRUE(usable(app, "Online/WatchAd"));
    // Taken before the tap so that the last check compares against this value and not a fixed
    // amount.
    const std::string coins = coinsShown();
    app.tap("Online/WatchAd");
    EXPECT_FALSE(app.isShown("AdOverlay/Close"));
    app.step();
    const SceneObject* countdown = app.runtime().find("AdOverlay/Countdown");
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->visual.text.find("Reward"), std::string::npos)
        << "a watched advertisement pays nothing, so the stand-in promises nothing: " << countdown->visual.text;
    app.stepSeconds(static_cast<double>(standIn<AdsStandIn>().adSeconds) + 0.1);
    ASSERT_TRUE(app.isShown("AdOverlay/Close"));
    EXPECT_FALSE(app.isShown("AdOverlay/Skip"));
    app.tap("AdOverlay/Close");
    EXPECT_FALSE(app.isShown("AdOverlay"));
    EXPECT_TRUE(usable(app, "Online/WatchAd"));
    EXPECT_EQ(coinsShown(), coins);
}

TEST_F(Sharing, AdvertisingFailuresLeaveTheButtonUnusable) {
    start(false);
    app.stepSeconds(1.5);
    // Set before the tap, so loading fails and the overlay never opens.
    standIn<AdsStandIn>().loadError = "no fill";
    app.tap("Online/WatchAd");
    EXPECT_FALSE(app.isShown("AdOverlay"));
    EXPECT_FALSE(usable(app, "Online/WatchAd"));
    EXPECT_TRUE(logged("Error loading Ad Unit: Rewarded_Android - NO_FILL - no fill"));

    auto& ads = standIn<ShowAdd>();
    standIn<AdsStandIn>().showError = "broken";
    // Called directly instead of through a button; this failure belongs to the interstitial unit
    // and must not bring the rewarded button back.
    ads.InterstitialAddINIT();
    EXPECT_TRUE(logged("Error showing Ad Unit Interstitial_Android: INTERNAL_ERROR - broken"));
    EXPECT_FALSE(usable(app, "Online/WatchAd"));
}

// The leaderboard is the server's: the device's own counts (offline wins
// among them) are not on it, and a reported score is only acknowledged.
TEST_F(Sharing, TheLeaderboardIsTheServersNotTheDevicesCounts) {
    start();
    signedIn();
    // Stored before the board is opened, so the empty board further down shows that this count is
    // not used.
    settings->setInt("WinCount", 7);
    collectFirstBonus();
    auto& board = standIn<LeaderBoard>();
    for (const char* nothing : {"0", "-3", "  ", "seven"}) board.SendDataToLeaderBoard(nothing);
    // Has to come before the valid score is sent, because its success line contains this same text
    // and the log keeps earlier lines.
    EXPECT_FALSE(logged("Reported score"));
    board.SendDataToLeaderBoard("7");
    EXPECT_TRUE(logged("Reported score successfully"));

    app.tap("Online/Leaderboard");
    ASSERT_TRUE(app.stepUntil([&] { return app.isShown("LeaderboardScreen"); }, 10.0));
    EXPECT_TRUE(logged("Form upload complete!"));
    EXPECT_TRUE(app.showsText("No online wins yet.\nWin an online match to get on the board."));
    // Even after 7 was stored on the device and 7 was reported, the board has no first row.
    EXPECT_FALSE(app.runtime().find("LeaderboardScreen/Card/Row1"));
    app.tap("LeaderboardScreen/Card/Close");
    EXPECT_FALSE(app.isShown("LeaderboardScreen"));
}

}  // namespace
}  // namespace mill::testing
