// Coins and bonuses of the online controller's wallet in the signed-in game:
// the fee steps and one charge a match, the daily bonus once per server date,
// the share and link bonuses once, and a refused metadata write that leaves a
// bonus available.
#include "online/online_game.h"
#include "online/write_faults.h"
#include "scene/ui/menu_manager.h"

namespace mill::testing {
namespace {

using Coins = OnlineGame;

constexpr const char* kBid = "OnlineMatch/OnlineMatchContent/OnlineVs/IncreaseBidValue";
constexpr const char* kStake = "OnlineMatch/OnlineMatchContent/OnlineVs/Stake";

TEST_F(Coins, EachBidStepRaisesTheFeeAndThePrizeUpTo300ThenBackTo100) {
    openWorld();
    EXPECT_TRUE(app.showsText("Entry: 100"));
    const std::vector<std::pair<std::string, std::string>> steps{{"200", "400"}, {"300", "600"}, {"100", "200"}};
    const SceneObject* card = app.runtime().find("OnlineMatch/OnlineMatchContent/OnlineVs");
    ASSERT_TRUE(card);
    for (const auto& [fee, prize] : steps) {
        app.tap(kBid);
        // Only the amounts fade: the card stays opaque over the panels beneath it.
        float lowest = 1.0F;
        for (int frame = 0; frame < 150; ++frame) {
            app.step();
            EXPECT_EQ(card->alpha, 1.0F);
            EXPECT_FALSE(app.isShown("OnlineMatch/OnlineMatchContent/OnlineVs/SearchingText")) << "no search is out";
            const SceneObject* stake = app.runtime().find(kStake);
            lowest = std::min(lowest, stake ? stake->alpha : 1.0F);
        }
        EXPECT_LT(lowest, 0.1F) << "the amounts fade out and back while the fee changes";
        EXPECT_EQ(conn().wallet().EntryFee, fee);
        EXPECT_EQ(conn().wallet().MatchWinAmount, prize);
        EXPECT_TRUE(app.showsText(fee) && app.showsText(prize)) << fee << " " << prize;
        EXPECT_TRUE(app.isShown(kPlay));
    }
}

// The wallet's own guard: a second charge asked for in one match takes nothing.
TEST_F(Coins, TheEntryFeeIsChargedOncePerMatch) {
    auto writes = std::make_shared<WriteFaults>(session().sorvoClient);
    session().sorvoClient = writes;
    openWorld();
    for (int charge = 0; charge < 2; ++charge) {
        auto charged = conn().wallet().ChargeEntryFee();
        until([&] { return charged.done(); }, "the charge");
    }
    EXPECT_EQ(writes->writes, 1);
    // The server's ledger books a fee only for a complete room: this write, with no match, is not one,
    // and the device holds the ledger's balance it was answered with.
    serverHolds("coin", std::to_string(kStartCoins));
    EXPECT_EQ(session().PlayerCoins, kStartCoins);
}

TEST_F(Coins, TheDailyBonusIsCollectedOncePerServerDate) {
    EXPECT_EQ(settings.getInt("DayBonus"), 1);
    const SceneObject* pressed = app.runtime().find("DailyBonusPanel/Card/Day1/Collect");
    const Button* button = pressed ? pressed->get<Button>() : nullptr;
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->interactable) << "a pressed collect button is spent";
    const std::string collected = settings.getString("DateTime");
    auto writes = std::make_shared<WriteFaults>(session().sorvoClient);
    session().sorvoClient = writes;
    conn().CollectDailyBonus("50");  // the same date again
    app.step();
    until([&] { return writes->answered == writes->writes; }, "every metadata write answered");
    EXPECT_EQ(writes->writes, 0) << "a bonus collected today writes nothing";
    EXPECT_EQ(session().PlayerCoins, kStartCoins);
    EXPECT_EQ(settings.getInt("DayBonus"), 1);

    // The seven-day table of the due check, against a collection on 2023-05-10.
    settings.setString("DateTime", "2023-05-10T09:00:00Z");
    struct Case {
        const char* today;
        bool due;
    };
    const Case cases[] = {{"2023-05-11T08:00:00Z", true},  {"2023-05-10T23:00:00Z", false},
                          {"2023-06-10T08:00:00Z", false}, {"2023-04-11T08:00:00Z", false},
                          {"2024-05-11T08:00:00Z", false}, {"2024-06-11T08:00:00Z", true}};
    for (const Case& c : cases) {
        bool due = false;
        const auto id = conn().wallet().CheckDailyBonusEvent.subscribe([&due](bool d) { due = d; });
        conn().wallet().CheckDailyBonus(WorldDateTime::ParseDateTime(c.today), c.today);
        conn().wallet().CheckDailyBonusEvent.unsubscribe(id);
        EXPECT_EQ(due, c.due) << c.today;
    }
    EXPECT_FALSE(collected.empty());
}

TEST_F(Coins, TheShareAndLinkBonusesAreGrantedOnce) {
    conn().GetShareBonus("50");
    until([&] { return settings.hasKey("ShareBonus"); }, "the share bonus");
    conn().GetShareBonus("50");
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 50);

    // The server pays the link bonus to a linked account only: this guest's is marked paid on the
    // device, and the balance stays the ledger's.
    conn().GetAcountLinkBonus("100");
    until([&] { return online.secrets->get("AuthToken").has_value(); }, "the link bonus");
    conn().GetAcountLinkBonus("100");
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 50);
    EXPECT_EQ(settings.getString("LinkBonus"), "100") << "the link bonus's own mark";
    EXPECT_EQ(settings.getString("UserCoins"), std::to_string(kStartCoins + 50));
    EXPECT_TRUE(app.showsText(std::to_string(kStartCoins + 50))) << "the menu's balance";
}

// A token stored before the link bonus had a mark of its own was stored by that bonus: no second payment.
TEST_F(Coins, ATokenStoredBeforeTheLinkBonusMarkCountsAsPaid) {
    online.secrets->set("AuthToken", session().session->AuthToken().value_or(""));
    auto writes = std::make_shared<WriteFaults>(session().sorvoClient);
    session().sorvoClient = writes;
    conn().GetAcountLinkBonus("100");
    app.step();
    until([&] { return writes->answered == writes->writes; }, "every metadata write answered");
    EXPECT_EQ(writes->writes, 0);
    EXPECT_EQ(session().PlayerCoins, kStartCoins);
    EXPECT_FALSE(settings.hasKey("LinkBonus"));
}

TEST_F(Coins, TheRegistrationPanelLinksTheAccountWithItsNameAndPaysTheLinkBonusOnce) {
    MenuManager& m = *MenuManager::menumanager.get();
    const auto fill = [&](const char* mail, const char* password, const char* name) {
        for (const auto& [field, typed] :
             {std::pair{m.MailID.get(), mail}, {m.Password.get(), password}, {m.UserName.get(), name}}) {
            TextField* input = field ? field->get<TextField>() : nullptr;
            ASSERT_TRUE(input);
            input->setText(typed);
        }
    };
    const std::string guest = session().PlayerName;
    fill("ann@example.org", "secret-1", "  ");
    conn().OnLinkButtonClick();
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerName, guest) << "a blank field does nothing";
    EXPECT_FALSE(online.secrets->get("AuthToken").has_value());

    fill("ann@example.org", "secret-1", "Ann");
    conn().OnLinkButtonClick();
    until([&] { return app.showsText("You Have Successfully Link Your Acount With ann@example.org  ....!!!"); },
          "the link confirmed");
    until([&] { return session().PlayerCoins == kStartCoins + 100; }, "the link bonus");
    EXPECT_EQ(settings.getString("UserName"), "Ann");
    EXPECT_EQ(session().PlayerName, "Ann");
    EXPECT_EQ(online.secrets->get("AuthToken"), session().session->AuthToken());
    serverHolds("coin", std::to_string(kStartCoins + 100));

    // Linked again: the same account, no second bonus. The test ends only once
    // that request is answered (a request still out at the end leaks its frames).
    app.tap("InfoPanel/Card/Ok");
    ASSERT_FALSE(app.isShown("InfoPanel"));
    conn().OnLinkButtonClick();
    until([&] { return app.isShown("InfoPanel"); }, "the second link's answer");
    app.step();
    EXPECT_TRUE(app.showsText("You Have Successfully Link Your Acount With ann@example.org  ....!!!"));
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 100);
}

// The server keeps the balance: a write its ledger cannot account for is
// answered with the ledger's balance, which the device then holds, stores
// and shows, whatever it wrote.
TEST_F(Coins, ARefusedWriteLeavesTheShownBalanceAtTheLedgers) {
    conn().GetShareBonus("50");
    until([&] { return settings.hasKey("ShareBonus"); }, "the share bonus");
    const std::string ledger = std::to_string(kStartCoins + 50);
    auto writes = std::make_shared<WriteFaults>(session().sorvoClient);
    session().sorvoClient = writes;
    Task<std::int32_t> write;
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"the share bonus again, its mark lost",
         [&] {
             settings.deleteKey("ShareBonus");
             conn().GetShareBonus("50");
         }},
        {"today's bonus again, its date lost",
         [&] {
             settings.setString("DateTime", "2020-01-01T09:00:00Z");
             conn().CollectDailyBonus("75");
         }},
        {"a balance nobody paid",
         [&] {
             session().PlayerCoins = 999999;
             write = conn().SetUserData("999999", session().WinCount, session().LooseCount);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = writes->writes;
        c.write();
        app.step();
        until([&] { return writes->writes > before && writes->answered == writes->writes; }, "the write answered");
        app.stepSeconds(0.2);  // the answer's way back to the wallet
        EXPECT_EQ(session().PlayerCoins, kStartCoins + 50);
        EXPECT_EQ(session().UserCoins, ledger);
        EXPECT_EQ(settings.getString("UserCoins"), ledger);
        EXPECT_EQ(text(MenuManager::menumanager->Coins), ledger) << "the menu's balance";
        serverHolds("coin", ledger);
    }
}

// A write that fails changes nothing and leaves the bonus to take again; one
// the server refuses counts as written (only the match's charge and credit look).
TEST_F(Coins, AFailedWriteLeavesEachBonusAvailableARefusedOneGrantsIt) {
    auto faults = std::make_shared<WriteFaults>(session().sorvoClient);
    session().sorvoClient = faults;
    settings.deleteKey("DateTime");
    conn().wallet().CheckDailyBonus(WorldDateTime::ParseDateTime("2031-01-02T10:00:00Z"), "2031-01-02T10:00:00Z");

    faults->write = WriteFaults::Write::Fail;
    conn().GetShareBonus("50");
    app.stepSeconds(0.2);
    conn().GetAcountLinkBonus("100");
    app.stepSeconds(0.2);
    conn().CollectDailyBonus("100");
    app.stepSeconds(0.2);
    EXPECT_EQ(faults->writes, 3);
    EXPECT_EQ(session().PlayerCoins, kStartCoins);
    EXPECT_EQ(settings.getString("UserCoins"), std::to_string(kStartCoins));
    EXPECT_FALSE(settings.hasKey("ShareBonus"));
    EXPECT_FALSE(online.secrets->get("AuthToken").has_value());
    EXPECT_FALSE(settings.hasKey("DateTime"));

    faults->write = WriteFaults::Write::Refuse;
    conn().GetShareBonus("50");
    app.stepSeconds(0.2);
    conn().GetAcountLinkBonus("100");
    app.stepSeconds(0.2);
    conn().CollectDailyBonus("100");
    app.stepSeconds(0.2);
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 250);
    EXPECT_TRUE(settings.hasKey("ShareBonus"));
    EXPECT_TRUE(online.secrets->get("AuthToken").has_value());
    EXPECT_EQ(settings.getString("DateTime"), "2031-01-02T10:00:00Z");
}

}  // namespace
}  // namespace mill::testing
