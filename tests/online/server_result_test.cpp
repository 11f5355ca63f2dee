// The server decides every online match: whatever our board shows, the
// match ends on our device as the server says, once, with the counts and the
// balance following it; a win the server refuses is not credited and the
// match goes on. The leaderboard and the rating are the server's too.
#include "app/standins.h"
#include "online/online_game.h"
#include "scene/ui/menu_manager.h"

namespace mill::testing {
namespace {

namespace Sorvo = Quorlane::Sorvo;

// The session's match socket, with every "107" this device sends answered
// as a server answers a claim it disagrees with: refused, relayed to nobody.
class RefusingClaims final : public Sorvo::ISocket {
public:
    explicit RefusingClaims(std::shared_ptr<Sorvo::ISocket> real) : real_(std::move(real)) {}

    int refusedClaims = 0;

    Event<>& Connected() override { return real_->Connected(); }
    Event<>& Closed() override { return real_->Closed(); }
    Event<>& CaughtUp() override { return real_->CaughtUp(); }
    Event<const Sorvo::SingleMatch&>& ReceivedFindAndJoinMatch() override { return real_->ReceivedFindAndJoinMatch(); }
    Event<const Sorvo::SingleMatch&>& ReceivedCreatePrivateMatch() override {
        return real_->ReceivedCreatePrivateMatch();
    }
    Event<const Sorvo::SingleMatchNewUser&>& newUserSingleMatch() override { return real_->newUserSingleMatch(); }
    Event<const Sorvo::LiveSingleMatch&>& liveMatch() override { return real_->liveMatch(); }
    Event<const Sorvo::FinishSingleMatch&>& FinishMatchEvent() override { return real_->FinishMatchEvent(); }
    Event<const Sorvo::Disconnection&>& DisconnectionEvent() override { return real_->DisconnectionEvent(); }
    Event<const Sorvo::Disconnection&>& RejoinedEvent() override { return real_->RejoinedEvent(); }
    Event<const Sorvo::MatchState&>& MatchStateEvent() override { return real_->MatchStateEvent(); }
    Event<const Sorvo::MatchResult&>& MatchResultEvent() override { return real_->MatchResultEvent(); }
    Event<const Sorvo::Refusal&>& RefusedEvent() override { return real_->RefusedEvent(); }
    bool Recovered() const override { return real_->Recovered(); }
    void Close() override { real_->Close(); }
    void FindAndJoinMatch(int32_t minPlayer, int32_t maxPlayer, int32_t privateMatch,
                          const Sorvo::TextMap& metaData) override {
        real_->FindAndJoinMatch(minPlayer, maxPlayer, privateMatch, metaData);
    }
    void StartMatch(const Sorvo::SingleMatchNewUser& match, const Sorvo::TextMap& metaData) override {
        real_->StartMatch(match, metaData);
    }
    void ListenToMatch() override { real_->ListenToMatch(); }
    void FinishMatch(const Sorvo::SingleMatchNewUser& match, const Sorvo::TextMap& metaData) override {
        real_->FinishMatch(match, metaData);
    }
    void SendLiveMatch(const Sorvo::SingleMatchNewUser& match, const Sorvo::TextMap& metaData) override {
        const std::string* op = metaData.find("OpCode");
        if (!op || *op != "107") return real_->SendLiveMatch(match, metaData);
        ++refusedClaims;
        Sorvo::Refusal refusal;
        refusal.roomid = match.roomid;
        refusal.reason = "the match is not decided";
        refusal.meta_data = metaData;
        real_->RefusedEvent()(refusal);
    }
    void NoMatchFound(const Sorvo::SingleMatch& match) override { real_->NoMatchFound(match); }
    void JoinPrivateMatch(const std::string& MatchID) override { real_->JoinPrivateMatch(MatchID); }
    void te() override { real_->te(); }

private:
    std::shared_ptr<Sorvo::ISocket> real_;
};

class ServerResult : public OnlineGame {
protected:
    // The position of the stone on `point` in the scene's stone list, as messages name it.
    static int stoneIndexAt(int point) {
        const Stone* stone = match().Point(point).stone.get();
        const auto& stones = match().StoneContainer();
        for (std::size_t i = 0; i < stones.size(); ++i)
            if (stones[i].get() == stone) return static_cast<int>(i);
        throw std::logic_error("no stone on point " + std::to_string(point));
    }

    bool logged(const std::string& text) const {
        return app.log().contains(text, log::Level::Info) || app.log().contains(text, log::Level::Error);
    }
};

// Red (the peer) sets and moves so that blue (our device) cannot move; like
// a peer that never claims a blockade, it sends no "107". The server's
// decision ends the match here; a claim that comes after changes nothing.
TEST_F(ServerResult, ABlockadeNobodyClaimsEndsAsTheServerDecidedOnce) {
    auto peer = makePeer("peer-r1");
    matchWith(*peer);
    const int red[] = {0, 4, 6, 9, 11, 13, 15, 18, 22};
    const int blue[] = {5, 10, 14, 16, 17, 19, 20, 21, 23};
    for (int i = 0; i < 9; ++i) {
        peerSets(*peer, red[i]);
        app.tap("Board/Point" + std::to_string(blue[i]));
        until([&] { return match().CurrentplayerTurn() == uid(*peer); }, "the peer's turn");
    }
    peer->live({{"OpCode", "105"}, {"PointIndex", "1"}, {"StoneIndex", std::to_string(stoneIndexAt(0))}});
    peer->live({{"OpCode", "102"}, {"PlayerID", uid(*peer)}});
    until([&] { return app.showsText("You Lose ...!!!"); }, "the server's decision shown");
    const Json decided = peer->find("/game/matchresult");
    ASSERT_FALSE(decided.is_null());
    EXPECT_EQ(decided["data"].value("reason", ""), "no moves");
    EXPECT_EQ(settings.getInt("LooseCount"), 1);
    serverHolds("LooseCount", "1");

    peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});  // the winner's claim, late
    until(
        [&] {
            return received(*peer, {{"OpCode", "107"}}) || !peer->find("/game/refused").is_null();
        },
        "the late claim answered");
    app.stepSeconds(0.5);
    EXPECT_EQ(settings.getInt("LooseCount"), 1) << "one result a match";
    EXPECT_EQ(settings.getInt("WinCount", 0), 0);
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100);
}

// Our clock runs out for the peer before the server's does: the server
// refuses our "107". The prize is taken back on the device and on the
// server, no result is shown, and the match goes on; when the peer then
// leaves, the win the server decides is shown and paid once.
TEST_F(ServerResult, ARefusedClaimIsNotCreditedAndPlayGoesOn) {
    auto refusing = std::make_shared<RefusingClaims>(session().socket);
    session().socket = refusing;
    app.step();
    auto peer = makePeer("peer-r2");
    matchWith(*peer);
    peerSets(*peer, 5);
    app.tap("Board/Point0");
    until([&] { return received(*peer, {{"OpCode", "102"}, {"PlayerID", self()}}); }, "our hand-over relayed");
    app.stepSeconds(match().MaxturnTime + 0.5F);
    until([&] { return refusing->refusedClaims == 1; }, "our claim refused");
    until([&] { return logged("the prize of 200 is taken back"); }, "the prize taken back");
    serverHolds("coin", std::to_string(kStartCoins - 100));
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100);
    EXPECT_EQ(settings.getString("UserCoins"), std::to_string(kStartCoins - 100));
    EXPECT_FALSE(match().Gameover());
    EXPECT_FALSE(match().ResultShown());
    EXPECT_EQ(settings.getInt("WinCount", 0), 0);
    EXPECT_EQ(refusing->refusedClaims, 1) << "the clock stands until the next turn: no second claim";

    peerSets(*peer, 7);  // the peer's late set: the turn is ours again
    app.tap("Board/Point1");
    until([&] { return received(*peer, {{"OpCode", "103"}, {"PointIndex", "1"}}); }, "our next set relayed");

    peer->send({{"emit", "/game/singlegamefinish"},
                {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*peer)}}}}}});
    const std::string name = peer->find("ready")["name"];
    until([&] { return app.showsText(name + " Player Leave The Match, You Win ...!!!"); }, "the leave shown");
    serverHolds("coin", std::to_string(kStartCoins + 100));
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 100);
    EXPECT_EQ(settings.getInt("WinCount"), 1);
}

// After one decided online match the leaderboard shows both players, the
// other device's too, by the wins the server decided (not the device's
// counts, offline wins among them), and both menus show the new rating.
TEST_F(ServerResult, TheLeaderboardAndTheRatingAreTheServers) {
    settings.setInt("WinCount", 7);  // won offline
    auto peer = makePeer("peer-r3");
    const std::string peerName = peer->find("ready")["name"];
    matchWith(*peer);
    peer->send({{"emit", "/game/singlegamefinish"},
                {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*peer)}}}}}});
    until([&] { return match().ResultShown(); }, "the leave shown");
    match().OnClickOkButton();
    until([&] { return app.runtime().activeScene() == "Menu" && MenuManager::menumanager; }, "the menu");
    until([&] { return text(MenuManager::menumanager->Rating) == "Rating 1516"; }, "the rating on the player card");
    EXPECT_TRUE(app.isShown("PlayerCard/Rating"));

    app.tap("Online/Leaderboard");
    until([&] { return app.isShown("LeaderboardScreen"); }, "the leaderboard");
    const auto line = [&](const char* row, const char* part) {
        return text(app.runtime().find(std::string("LeaderboardScreen/Card/") + row + "/" + part));
    };
    EXPECT_EQ(line("Row1", "Name"), session().PlayerName);
    EXPECT_EQ(line("Row1", "Score"), "1") << "one online win, not the device's 8";
    EXPECT_EQ(line("Row1", "Rating"), "Rating 1516");
    EXPECT_EQ(app.runtime().find("LeaderboardScreen/Card/Row1")->visual.outlineWidth, 3.0F) << "our own line";
    EXPECT_EQ(line("Row2", "Name"), peerName) << "the other device's player";
    EXPECT_EQ(line("Row2", "Score"), "0");
    EXPECT_EQ(line("Row2", "Rating"), "Rating 1484");
    app.tap("LeaderboardScreen/Card/Close");

    openWorld();
    EXPECT_EQ(text(MenuManager::menumanager->OnlineSelfRating), "Rating 1516");
    EXPECT_TRUE(app.isShown("OnlineMatch/OnlineMatchContent/OnlineVs/OnlineSelfRating"));

    server->kill();  // a leaderboard that cannot be read opens nothing
    app.runtime().find("Social")->get<GamesStandIn>()->ShowLeaderboardUI("");
    until([&] { return logged("the server's leaderboard could not be read"); }, "the failed read logged");
    EXPECT_FALSE(app.isShown("LeaderboardScreen"));
}

}  // namespace
}  // namespace mill::testing
