// Online play end to end: our game headless, driven by taps, against the
// development server and a second device on the official socket.io-client
// that speaks the live-match messages; and alone, against the bot.
#include <optional>
#include <regex>

#include "online/online_game.h"

namespace mill::testing {
namespace {

namespace Sorvo = Quorlane::Sorvo;

constexpr const char* kPrivate = "PrivateVsPanel/PrivateVs/PrivateCard";

using Match = OnlineGame;

// Counts log lines and not occurrences: a line that holds the text twice adds one.
std::size_t logged(const Headless& app, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : app.log().lines()) n += line.text.find(text) != std::string::npos;
    return n;
}

// The player text read as the members of a JSON object: any display name, the server's order.
TEST(Players, TheListReadsAsTheMembersOfAnObject) {
    struct Case {
        const char* oldplayers;
        std::optional<PlayerEntries> players;
    };
    // The text comes without braces. Spaces around the parts are allowed, escapes are decoded and
    // the written order is kept, so u2 can stand before u1. Empty text is a valid empty list,
    // unlike the last four inputs, which give no list at all: an unquoted name, a missing comma, a
    // missing value and an unclosed string.
    const Case cases[] = {
        {R"("u1":"P1","u2":"P2")", PlayerEntries{{"u1", "P1"}, {"u2", "P2"}}},
        {R"( "u2" : "A, b: \"c\"" , "u1":"P1" )", PlayerEntries{{"u2", R"(A, b: "c")"}, {"u1", "P1"}}},
        {"", PlayerEntries{}},
        {R"("u1":P1)", std::nullopt},
        {R"("u1":"P1" "u2":"P2")", std::nullopt},
        {R"("u1")", std::nullopt},
        {R"("u1":"P1)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParsePlayers(c.oldplayers), c.players) << c.oldplayers;
}

TEST_F(Match, ARoomWithoutThisDeviceOrWithOnePlayerIsRefused) {
    const std::string lists[] = {R"("x1":"A","x2":"B")", "\"" + self() + R"(":"Me")"};
    for (const std::string& oldplayers : lists) {
        SCOPED_TRACE(oldplayers);
        openWorld();
        conn().matchmaking().NoMatchWaitSeconds = 600.0;
        app.tap(kPlay);
        until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
        Sorvo::SingleMatchNewUser room;
        room.oldplayers = oldplayers;
        room.startgame = true;
        room.roomid = conn().Match.roomid;
        session().socket->newUserSingleMatch()(room);
        app.stepSeconds(2.0);
        EXPECT_TRUE(app.log().contains("match refused"));
        EXPECT_FALSE(Gamemanager::manager);
        EXPECT_FALSE(app.isShown(kPlay)) << "back to the menu";
        EXPECT_EQ(session().PlayerCoins, kStartCoins);
    }
}

// The matchmaking's guard: once the room is complete, a later room record changes neither the
// opponent nor the fee (the wallet's own guard on the fee has its test with the coins).
TEST_F(Match, ARoomRecordAfterTheRoomWasCompleteChangesNothing) {
    openWorld();
    conn().matchmaking().NoMatchWaitSeconds = 600.0;
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    Sorvo::SingleMatchNewUser room;
    room.startgame = true;
    room.roomid = conn().Match.roomid;
    room.oldplayers = R"("x1":"Ann",")" + self() + R"(":"Me")";
    session().socket->newUserSingleMatch()(room);
    until([&] { return session().PlayerCoins == kStartCoins - 100; }, "the room complete, its fee charged");
    room.oldplayers = R"("x2":"Bob",")" + self() + R"(":"Me")";
    session().socket->newUserSingleMatch()(room);
    app.step();
    EXPECT_EQ(conn().RemotePlayerID, "x1");
    EXPECT_EQ(conn().PlayersUserName("x2"), "");
    EXPECT_EQ(*conn().Match.oldplayers, R"("x1":"Ann",")" + self() + R"(":"Me")");
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100);
}

// Each device sends its own "101"; a finish can come while the game is loading.
TEST_F(Match, TwoMatchStartsLoadTheGameOnceAndAFinishWhileLoadingGoesBackToTheMenu) {
    auto peer = makePeer("peer-h");
    openWorld();
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    peer->send({{"emit", "/game/findsinglematch"},
                {"data",
                 {{"min_player", "2"},
                  {"max_player", "2"},
                  {"private_match", "0"},
                  {"meta_data", {{"xtradata", "anything"}}}}}});
    until([] { return Gamemanager::manager && !match().CurrentplayerTurn().empty(); }, "the match started");
    match().MaxturnTime = 123.0F;     // a mark on this scene
    peer->live({{"OpCode", "101"}});  // the peer's own start, later than ours
    until([&] { return received(*peer, {{"OpCode", "101"}}, 1); }, "the peer's start relayed");
    app.stepSeconds(2.0);
    EXPECT_EQ(match().MaxturnTime, 123.0F) << "loaded once";

    session().socket->FinishMatchEvent()(Sorvo::FinishSingleMatch{});
    EXPECT_TRUE(app.log().contains("a finish record without \"PlayerID\" is ignored"));
    EXPECT_FALSE(match().IsMatchFinished());

    auto second = makePeer("peer-i");
    peer->send({{"emit", "/game/singlegamefinish"},
                {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*peer)}}}}}});
    until([&] { return match().ResultShown(); }, "the leave shown");
    match().OnClickOkButton();
    until([&] { return app.runtime().activeScene() == "Menu" && OnlineConn::onlineconn; }, "the menu");
    app.stepSeconds(1.0);
    openWorld();
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    second->send({{"emit", "/game/findsinglematch"},
                  {"data",
                   {{"min_player", "2"},
                    {"max_player", "2"},
                    {"private_match", "0"},
                    {"meta_data", {{"xtradata", "anything"}}}}}});
    until([&] { return received(*second, {{"OpCode", "101"}}); }, "the match start");
    second->send({{"emit", "/game/singlegamefinish"},
                  {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*second)}}}}}});
    until([&] { return app.log().contains("finished before the game scene was there"); }, "the finish while loading");
    app.stepSeconds(2.0);
    EXPECT_EQ(app.runtime().activeScene(), "Menu");
    EXPECT_FALSE(Gamemanager::manager);
}

// The server's referee refuses what the rules do not allow: the peer hears why, our board never
// sees it (our own refusal of such a relay is the LiveRelay test's).
TEST_F(Match, RemoteActionsTheRulesDoNotAllowAreRefusedByTheServerAndChangeNothing) {
    auto peer = makePeer("peer-a");
    matchWith(*peer);
    Gamemanager& gm = match();
    const std::string other = uid(*peer);
    ASSERT_EQ(gm.ActivePlayer(), 0) << "the first searcher plays blue";
    ASSERT_EQ(gm.CurrentplayerTurn(), other) << "red moves first";
    const auto refusals = [&] {
        std::vector<Json> answers;
        for (const Json& record : peer->events()) {
            if (record.value("event", "") == "/game/refused") answers.push_back(record["data"]);
        }
        return answers;
    };

    const std::vector<Json> refused = {
        {{"OpCode", "103"}, {"PointIndex", "3"}},    // a set for our side
        {{"OpCode", "104"}, {"PointIndex", "abc"}},  // not a number
        {{"OpCode", "104"}, {"PointIndex", "24"}},   // no such point
        {{"OpCode", "104"}, {"PointIndex", "-1"}},
        {{"OpCode", "104"}},                                            // no point at all
        {{"OpCode", "105"}, {"PointIndex", "1"}, {"StoneIndex", "0"}},  // a move while stones are set
        {{"OpCode", "106"}, {"StoneIndex", "99"}},                      // no such stone
        {{"OpCode", "106"}, {"StoneIndex", "9"}},                       // our stone, no mill
        {{"OpCode", "102"}, {"PlayerID", other}},                       // a hand-over before its set
        {{"OpCode", "102"}, {"PlayerID", self()}},                      // a hand-over in our name
        {{"OpCode", "100"}, {"CurrentPlayer", other}},                  // the turn changes only by hand-over
        {{"OpCode", "107"}, {"PlayerID", other}},                       // a win the server has not decided
    };
    const Json secondSet = {{"OpCode", "104"}, {"PointIndex", "6"}};  // a second set in one turn
    for (const Json& message : refused) peer->live(message);
    peer->live({{"OpCode", "104"}, {"PointIndex", "5"}});
    peer->live(secondSet);
    peer->live({{"OpCode", "102"}, {"PlayerID", other}});
    until([&] { return gm.CurrentplayerTurn() == self() && gm.Hasturn(); }, "our turn");
    until([&] { return refusals().size() == refused.size() + 1; }, "every illegal action refused");
    const std::vector<Json> answers = refusals();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i]["meta_data"], i < refused.size() ? refused[i] : secondSet);
        EXPECT_EQ(answers[i]["status"], 0);
        EXPECT_EQ(answers[i]["roomid"], *conn().Match.roomid);
        EXPECT_FALSE(answers[i].value("reason", "").empty());
    }
    EXPECT_EQ(board(), (std::map<int, int>{{5, 1}}));
    EXPECT_EQ(gm.Moves(), 17);
    EXPECT_EQ(gm.OpponentMovsCount(), 1);
    EXPECT_FALSE(gm.Gameover());
    EXPECT_EQ(logged(app, "OnlineConn: ignored remote"), 0u) << "nothing illegal reached our board";

    const std::size_t before = peer->relays().size();
    app.tap("Board/Point0");
    until([&] { return received(*peer, {{"OpCode", "102"}, {"PlayerID", self()}}, before); }, "our hand-over relayed");
    EXPECT_TRUE(received(*peer, {{"OpCode", "103"}, {"PointIndex", "0"}}, before));
    until([&] { return match().CurrentplayerTurn() == other; }, "the other side's turn");
    peer->live({{"OpCode", "104"}, {"PointIndex", "0"}});  // our stone stands there
    until([&] { return refusals().size() == refused.size() + 2; }, "the set on our stone refused");
    EXPECT_EQ(refusals().back()["reason"], "point 0 is taken");
    peerSets(*peer, 1);
    EXPECT_EQ(board(), (std::map<int, int>{{0, 0}, {1, 1}, {5, 1}}));
    EXPECT_EQ(logged(app, "OnlineConn: ignored remote"), 0u);
}

// The server's turn is short here, on its own clock: our games step their
// clocks far faster than it runs. A claim by time before the server's turn is
// over is refused by the server, and the server's own "107" follows.
class ShortTurns : public OnlineGame {
protected:
    ShortTurns() : OnlineGame({"--turn-ms", "3000", "--turn-grace-ms", "0"}) {}

    // The server's answers to the peer's live-match messages that it refused.
    static std::size_t refusedToPeer(const NodePeer& peer) {
        std::size_t n = 0;
        for (const Json& record : peer.events()) n += record.value("event", "") == "/game/refused";
        return n;
    }
};

TEST_F(ShortTurns, AWinWhenTheOpponentsTurnRunsOutIsPaidOnceAndReachesTheServer) {
    auto peer = makePeer("peer-b");
    matchWith(*peer);
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100) << "the entry fee";
    peerSets(*peer, 5);
    app.tap("Board/Point0");
    until([&] { return received(*peer, {{"OpCode", "102"}, {"PlayerID", self()}}); }, "our hand-over relayed");
    app.stepSeconds(match().MaxturnTime + 0.5F);
    until([&] { return app.showsText("You Win ...!!!"); }, "the win shown");
    until([&] { return received(*peer, {{"OpCode", "107"}, {"PlayerID", self()}}); }, "the win announced");
    conn().EndMatch(uid(*peer));  // a second end trigger
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100 + 200);
    EXPECT_EQ(settings.getString("UserCoins"), std::to_string(kStartCoins + 100));
    EXPECT_EQ(settings.getInt("WinCount"), 1);
    EXPECT_EQ(session().WinCount, "1");
    serverHolds("coin", std::to_string(kStartCoins + 100));
    serverHolds("WinCount", "1");
}

// Whether a claim is early is the server's to judge; whatever it relays and
// decides, the loss is shown and counted once.
TEST_F(ShortTurns, ALossWhenOurTurnRunsOutIsCountedOnce) {
    auto peer = makePeer("peer-c");
    matchWith(*peer);
    peerSets(*peer, 5);
    peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});
    until([&] { return refusedToPeer(*peer) == 1; }, "the early claim refused by the server");
    EXPECT_FALSE(match().Gameover());
    app.stepSeconds(match().MaxturnTime + 0.5F);
    peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});
    peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});
    until([&] { return app.showsText("You Lose ...!!!"); }, "the loss shown");
    until([&] { return !peer->find("/game/matchresult").is_null(); }, "the server's decision");
    app.stepSeconds(0.5);
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100);
    EXPECT_EQ(settings.getInt("LooseCount"), 1);
    serverHolds("LooseCount", "1");
    serverHolds("coin", std::to_string(kStartCoins - 100));
}

TEST_F(Match, TheOpponentLeavingIsAWin) {
    auto peer = makePeer("peer-d");
    matchWith(*peer);
    peer->send({{"emit", "/game/singlegamefinish"},
                {"data", {{"socketRoom", *conn().Match.roomid}, {"meta_data", {{"PlayerID", uid(*peer)}}}}}});
    const std::string name = peer->find("ready")["name"];
    until([&] { return app.showsText(name + " Player Leave The Match, You Win ...!!!"); }, "the leave shown");
    EXPECT_TRUE(match().IsMatchFinished());
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 100);
    EXPECT_EQ(settings.getInt("WinCount"), 1);
    serverHolds("WinCount", "1");
}

TEST_F(Match, LeavingARunningMatchIsALoss) {
    auto peer = makePeer("peer-l");
    matchWith(*peer);
    conn().LeaveMactch();
    until([&] { return settings.getInt("LooseCount") == 1; }, "the loss counted");
    serverHolds("LooseCount", "1");
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100);
}

// A peer that drops and comes back (it sends no catch-up of its own): the
// countdown ends when the server says it is back, it gets what it missed from
// the server, and the match plays on.
TEST_F(Match, ADropWithRejoinEndsTheCountdownTheDropperGetsWhatItMissedAndPlayGoesOn) {
    auto peer = makePeer("peer-e");
    matchWith(*peer);
    peerSets(*peer, 5);
    const std::string name = peer->find("ready")["name"];
    peer->send({{"drop", true}});
    until([&] { return text(match().InfoText).starts_with(name + " Disconnect Waiting for Rejoin..."); },
          "the rejoin countdown");
    match().OnPointTapped(match().Point(0));  // the countdown covers the board; the tap's own path
    until([&] { return match().CurrentplayerTurn() == uid(*peer); }, "our turn handed over");

    peer->send({{"connect", true}});
    until([&] { return !app.isShown("InfoPanel"); }, "the countdown over");
    until(
        [&] {
            return received(*peer, {{"OpCode", "103"}, {"PointIndex", "0"}}) &&
                   received(*peer, {{"OpCode", "102"}, {"PlayerID", self()}});
        },
        "what the peer missed");
    peerSets(*peer, 7);
    EXPECT_EQ(board(), (std::map<int, int>{{0, 0}, {5, 1}, {7, 1}}));
}

// A lost link is shown where the turn line is and stops the turn clock; once
// it is back the clock goes on with the time that was left.
TEST_F(Match, ALostLinkIsShownAndStopsTheClockUntilItIsBack) {
    auto peer = makePeer("peer-k");
    matchWith(*peer);
    peerSets(*peer, 5);
    app.stepSeconds(1.0);
    server->kill();
    until([&] { return app.showsText("Reconnecting…"); }, "the loss shown");
    const float left = match().CurrentTurnTime();
    app.stepSeconds(match().MaxturnTime);
    EXPECT_EQ(match().CurrentTurnTime(), left);
    EXPECT_FALSE(match().Gameover());
    server->startAgain();
    until([&] { return !app.showsText("Reconnecting…"); }, "the link back");
    until([&] { return match().CurrentTurnTime() > left; }, "the clock going on");
    app.tap("Board/Point0");
    until([&] { return received(*peer, {{"OpCode", "103"}, {"PointIndex", "0"}}); }, "our set relayed");
}

// The opponent's claim of our time after our clock stood still for the
// stone's flight and a pause: judged by how long the turn has really lasted.
TEST_F(ShortTurns, ATimeClaimCountsTheTimeOurClockStoodStill) {
    auto peer = makePeer("peer-m");
    matchWith(*peer);
    peerSets(*peer, 5);
    match().SetReconnecting(true);  // as while the link is lost
    app.stepSeconds(match().MaxturnTime);
    match().SetReconnecting(false);
    peer->live({{"OpCode", "107"}, {"PlayerID", uid(*peer)}});
    until([&] { return app.showsText("You Lose ...!!!"); }, "the loss shown");
}

TEST_F(Match, TheBotTakesAMissingOpponentsPlaceAfterFiveSecondsAndTheFeeIsChargedOnce) {
    openWorld();
    app.tap(kPlay);
    app.step();
    conn().OnOnlineButtonClick();  // a second press before any reply
    until([&] { return conn().Match.roomid.has_value(); }, "the search answered");
    EXPECT_TRUE(app.isShown("OnlineMatch/OnlineMatchContent/OnlineVs/SearchingText"));
    const double answered = app.runtime().time().time;
    until([&] { return !conn().RemotePlayerName().empty(); }, "the bot");
    const double waited = app.runtime().time().time - answered;
    EXPECT_NEAR(waited, 5.0, 0.05) << "five seconds of game time, give or take a frame";
    std::smatch number;
    ASSERT_TRUE(std::regex_match(conn().RemotePlayerName(), number, std::regex("Guest-(\\d+)")))
        << conn().RemotePlayerName();
    EXPECT_GE(std::stoi(number[1]), 100);
    EXPECT_LT(std::stoi(number[1]), 4024);
    EXPECT_GE(conn().RemotePlayerCoins(), 150);
    EXPECT_LT(conn().RemotePlayerCoins(), 3500);
    EXPECT_TRUE(app.showsText(conn().RemotePlayerName())) << "on the vs-world panel";

    session().socket->liveMatch()({{}, Sorvo::TextMap{{"OpCode", "101"}}});  // a late match start
    EXPECT_TRUE(app.log().contains("a match start after the bot was chosen is ignored", log::Level::Info));
    until([] { return Gamemanager::manager && match().IsBoatPlayer(); }, "the bot game");
    EXPECT_EQ(settings.getInt("GameVariation"), 3);
    app.stepSeconds(1.2);
    EXPECT_EQ(text(match().RemoteUserNameText), conn().RemotePlayerName());
    EXPECT_EQ(text(match().RemotePlayerCoinsText), std::to_string(conn().RemotePlayerCoins()));
    EXPECT_EQ(session().PlayerCoins, kStartCoins - 100) << "one fee for one match";
    EXPECT_EQ(logged(app, "a search is already out"), 1u);
}

// Each end of a bot match writes its counts to the server when it ends, a loss as well as a win.
TEST_F(Match, ABotMatchsCountsReachTheServerWhenItEnds) {
    const struct {
        const char* name;
        int sideToMove;  // who made the last move: red, the player, or blue, the bot
        const char* wins;
        const char* losses;
    } cases[]{{"lost", 0, "0", "1"}, {"won", 1, "1", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWorld();
        conn().matchmaking().NoMatchWaitSeconds = 0.1;
        app.tap(kPlay);
        until([] { return Gamemanager::manager && match().IsBoatPlayer(); }, "the bot game");
        app.stepSeconds(1.2);
        match().Arrange({.side = c.sideToMove});
        match().GameOver(self());  // the last removal left the other side two stones
        serverHolds("WinCount", c.wins);
        serverHolds("LooseCount", c.losses);
        until([&] { return app.isShown("InfoPanel/OkButton"); }, "the result");
        app.tap("InfoPanel/OkButton");
        until([&] { return app.runtime().activeScene() == "Menu" && app.isShown("Online/Button"); }, "the menu");
        app.stepSeconds(1.5);
    }
}

TEST_F(Match, PlayChecksTheCurrentBalanceNotTheOneOfTheSignIn) {
    // The two balances differ on purpose so that the message shows which one was used: 100 - 80
    // leaves 20 missing, while the sign-in balance would give 50.
    session().UserCoins = "50";
    session().PlayerCoins = 80;
    openWorld();
    app.tap(kPlay);
    EXPECT_TRUE(app.showsText("You Don't Have Enought Coins To Play,You Need 20 More Coins To Play Online...!!!!"));
    EXPECT_FALSE(app.isShown(kPlay));

    // UserCoins is still 50, so the search can go out only if the current 130 is what counts.
    session().PlayerCoins = 130;
    app.tap("InfoPanel/Card/Ok");
    conn().OnOnlineModeButtonClick();
    app.tap(kPlay);
    until([&] { return conn().Match.roomid.has_value(); }, "the search sent with 130 coins");
}

// The join field takes only a code's letters and digits; each refusal says why and
// leaves Join usable, and a panel opened again starts clean.
TEST_F(Match, APrivateCodeRefusedSaysWhyAndTheRightOneStartsAFreeMatch) {
    auto peer = makePeer("peer-f");
    peer->send({{"emit", "/game/createprivatematch"},
                {"data",
                 {{"min_player", "2"},
                  {"max_player", "2"},
                  {"private_match", "1"},
                  {"meta_data", {{"xtradata", "anything"}}}}}});
    until([&] { return !peer->find("/game/createprivatematch").is_null(); }, "the peer's code");
    std::string code = peer->find("/game/createprivatematch")["data"]["privateMatchId"];
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });

    const std::string field = std::string(kPrivate) + "/JoinUI/EnterMatchID";
    const std::string join = std::string(kPrivate) + "/JoinUI/JoinMatch";
    const std::string refusal = std::string(kPrivate) + "/WorngMatchCode";
    const auto open = [&] {
        app.tap("Online/Button");
        until([&] { return app.isShown("VsPanel/Vs"); }, "the online modes");
        app.stepSeconds(0.5);
        app.tap("VsPanel/Vs/OnlineModes/Friend");
        until([&] { return app.isShown(kPrivate); }, "the private panel");
    };
    const auto input = [&]() -> TextField& {
        SceneObject* object = app.runtime().find(field);
        TextField* control = object ? object->get<TextField>() : nullptr;
        if (!control) throw std::logic_error("no join field");
        return *control;
    };
    const auto typeCode = [&](const std::string& typed) {
        input().setText("");
        app.tap(field);
        app.type(typed);
    };
    const auto joinUsable = [&] {
        const SceneObject* object = app.runtime().find(join);
        const Button* button = object ? object->get<Button>() : nullptr;
        return button && button->interactable;
    };
    const auto refusedWith = [&](const std::string& why) {
        return app.isShown(refusal) && text(app.runtime().find(refusal)) == why && joinUsable();
    };

    open();
    typeCode("nosuch");
    app.tap(join);
    until([&] { return refusedWith("Please Enter a valid Match Code"); }, "the wrong code refused, Join usable");
    app.tap(std::string(kPrivate) + "/Close");
    app.tap("VsPanel/Vs/OnlineModes/Close");
    app.stepSeconds(0.5);

    open();
    EXPECT_FALSE(app.isShown(refusal)) << "a panel opened again shows no old refusal";
    EXPECT_TRUE(joinUsable());
    typeCode("\x01" + std::string(40, 'Q') + "\n");
    EXPECT_EQ(input().text(), "QQQQQQ") << "at most a code's length, letters and digits only";
    typeCode("ab-c\t1 23456789");
    EXPECT_EQ(input().text(), "abc123");
    typeCode("ab1");
    app.tap(join);
    EXPECT_TRUE(refusedWith("A match code has 6 letters and digits")) << text(app.runtime().find(refusal));
    typeCode("");
    app.tap(join);
    EXPECT_TRUE(refusedWith("A match code has 6 letters and digits"));

    typeCode(code);
    app.tap(join);
    until([] { return Gamemanager::manager && !match().CurrentplayerTurn().empty(); }, "the private match");
    EXPECT_EQ(conn().PLayerList(), (std::vector<std::string>{uid(*peer), self()}));
    EXPECT_EQ(match().ActivePlayer(), 1) << "the joiner is second in the room: red";
    EXPECT_EQ(session().PlayerCoins, kStartCoins) << "no fee";
}

// Starts the server with a rejoin time of zero, so a dropped player gets no chance to return.
class WithoutRejoin : public OnlineGame {
protected:
    WithoutRejoin() : OnlineGame({"--rejoin-ms", "0"}) {}
};

// The same drop that starts a countdown when rejoining is allowed here ends the match at once,
// with the text and the prize of an opponent who left.
TEST_F(WithoutRejoin, ADropIsAWin) {
    auto peer = makePeer("peer-g");
    matchWith(*peer);
    peer->send({{"drop", true}});
    const std::string name = peer->find("ready")["name"];
    until([&] { return app.showsText(name + " Player Leave The Match, You Win ...!!!"); }, "the win by the drop");
    EXPECT_EQ(session().PlayerCoins, kStartCoins + 100);
}

}  // namespace
}  // namespace mill::testing
