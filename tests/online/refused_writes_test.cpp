// A metadata write of a match that fails or that the server refuses: a
// failure stops what waits for it (the match start, the bot game, the
// announcement); a refusal keeps the coins changed but announces nothing.
#include "online/online_game.h"
#include "online/write_faults.h"

namespace mill::testing {
namespace {

// Swaps the session's client for a wrapper whose metadata writes a test can make fail or be
// refused. Each test picks the moment of the switch, so that the writes before it go through and
// only the charge or the credit under test is hit.
class RefusedWrite : public OnlineGame {
protected:
    void SetUp() override {
        OnlineGame::SetUp();
        // The base SetUp has to run first: the wrapper is built around the client the session
        // already holds.
        faults = std::make_shared<WriteFaults>(session().sorvoClient);
        session().sorvoClient = faults;
    }

    bool logged(const std::string& text) const { return app.log().contains(text); }

    std::shared_ptr<WriteFaults> faults;
};

TEST_F(RefusedWrite, AFailedChargeSendsNoMatchStart) {
    auto peer = makePeer("peer-w1");
    openWorld();
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    // Set once our own search is answered and before the peer searches, since the peer's arrival
    // is what leads to the charge.
    faults->write = WriteFaults::Write::Fail;
    peer->send({{"emit", "/game/findsinglematch"},
                {"data",
                 {{"min_player", "2"},
                  {"max_player", "2"},
                  {"private_match", "0"},
                  {"meta_data", {{"xtradata", "anything"}}}}}});
    until([&] { return logged("the metadata write failed"); }, "the charge failed");
    // Gives a wrongly sent "101" time to reach the peer; without the wait its absence would prove
    // nothing.
    app.stepSeconds(2.0);
    EXPECT_FALSE(Gamemanager::manager);
    EXPECT_FALSE(received(*peer, {{"OpCode", "101"}}));
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100) << "the fee is taken on the device before the write";
}

TEST_F(RefusedWrite, AFailedChargeStartsNoBotGame) {
    openWorld();
    // Shortens the wait for an opponent so that the search soon turns to the bot.
    conn().matchmaking().NoMatchWaitSeconds = 0.1;
    faults->write = WriteFaults::Write::Fail;
    app.tap(kPlay);
    until([&] { return logged("the metadata write failed"); }, "the charge failed");
    app.stepSeconds(2.0);
    EXPECT_FALSE(Gamemanager::manager);
    // The opponent's name is already set when the charge fails; only the game itself is held back.
    EXPECT_FALSE(conn().RemotePlayerName().empty());
}

TEST_F(RefusedWrite, ARefusedCreditAnnouncesNoWinByTime) {
    auto peer = makePeer("peer-w2");
    matchWith(*peer);
    peerSets(*peer, 5);
    app.tap("Board/Point0");
    until([&] { return received(*peer, {{"OpCode", "102"}, {"PlayerID", self()}}); }, "our hand-over relayed");
    // Refusing only now lets the entry fee through, so the credit is the write that is refused.
    faults->write = WriteFaults::Write::Refuse;
    // Half a second past the turn limit, so the peer's clock runs out on our device.
    app.stepSeconds(match().MaxturnTime + 0.5F);
    until([&] { return logged("the server refused the credit"); }, "the credit refused");
    app.stepSeconds(0.5);
    EXPECT_FALSE(received(*peer, {{"OpCode", "107"}}));
    EXPECT_FALSE(match().ResultShown());
    // The fee of 100 and the prize of 200 leave the device 100 above the start.
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100 + 200) << "the device keeps the credit";
}

TEST_F(RefusedWrite, ARefusedCreditShowsNoResultWhenTheOpponentLeaves) {
    auto peer = makePeer("peer-w3");
    matchWith(*peer);
    faults->write = WriteFaults::Write::Refuse;
    // The match's earlier writes may already be counted, so the wait below looks for growth, not
    // for a fixed number.
    const int before = faults->writes;
    peer->send({{"emit", "/game/singlegamefinish"},
                {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*peer)}}}}}});
    until([&] { return faults->writes > before; }, "the credit asked for");
    app.stepSeconds(0.5);
    // The match is over on our device even though the refused credit keeps the result hidden.
    EXPECT_TRUE(match().Gameover());
    EXPECT_FALSE(match().ResultShown());
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 100);
}

TEST_F(RefusedWrite, ARefusedCreditLeavesTheBotsResultWithoutItsOkButton) {
    openWorld();
    conn().matchmaking().NoMatchWaitSeconds = 0.1;
    app.tap(kPlay);
    until([] { return Gamemanager::manager && match().IsBoatPlayer(); }, "the bot game");
    app.stepSeconds(1.2);
    // Set after the bot game is running, because a charge that does not go through would keep it
    // from starting.
    faults->write = WriteFaults::Write::Refuse;
    match().Arrange({.side = 1});
    match().GameOver(self());  // the player's removal left the bot two stones
    app.stepSeconds(0.5);
    // Unlike the online results, the bot's result text appears despite the refusal; only the
    // button is held back.
    EXPECT_EQ(text(match().InfoText), session().PlayerName + " You Win ...!!!");
    EXPECT_FALSE(app.isShown("InfoPanel/OkButton"));
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100 + 200);
}

}  // namespace
}  // namespace mill::testing
