// The live relay on a headless game scene: what the other device sends goes
// through the match controller's checked entry, and a catch-up from the
// server's record adds only what this device has not seen, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "online/live_relay.h"
#include "scene/ui/review_screen.h"
#include "scene_board/game_scene_fixture.h"
#include "scene_board/recording_online.h"

namespace mill::test {
namespace {

namespace Sorvo = Quorlane::Sorvo;

// An online match on this device (red, id "") whose turn is the other device's ("u0", blue).
struct RemoteTurn {
    RemoteTurn() {
        game.app.stepSeconds(2.0);  // past the start of play
        gm.Arrange({.hasTurn = false, .turnOf = "u0"});
    }
    // Applies what the relay holds, a frame at a time, until the stones rest.
    void replay() {
        for (int frame = 0; frame < 600; ++frame) {
            relay.Step(gm);
            game.app.step();
        }
    }
    std::size_t refused() const {
        std::size_t n = 0;
        for (const auto& line : game.app.log().lines()) n += line.text.find("ignored remote") != std::string::npos;
        return n;
    }

    RecordingOnline online;
    GameSceneFixture game{{{"GameVariation", 2}}};
    Gamemanager& gm = game.manager();
    LiveRelay relay{online, [] { return std::string(); }};
};

// A remote move is the rules engine's to allow: a slide to a neighbour, a jump
// of a side of three; nothing else changes the board.
TEST(LiveRelay, RemoteMovesTheRulesDoNotAllowChangeNothing) {
    const struct Case {
        const char* what;
        int movesLeft;
        std::initializer_list<int> red, blue;
        int from, to;
        bool allowed;
    } cases[] = {
        {"a slide to a neighbour", 0, {9, 11, 13, 15}, {0, 2, 4, 6}, 0, 1, true},
        {"a slide to a point that is not a neighbour", 0, {9, 11, 13, 15}, {0, 2, 4, 6}, 0, 3, false},
        {"a slide across the squares' corners", 0, {9, 11, 13, 15}, {0, 2, 4, 6}, 0, 8, false},
        {"a slide onto a stone", 0, {3, 9, 11, 13}, {0, 2, 4, 6}, 2, 3, false},
        {"a move of this device's stone", 0, {9, 11, 13, 15}, {0, 2, 4, 6}, 9, 8, false},
        {"a jump of a side of three", 0, {9, 11, 13, 15}, {0, 2, 4}, 0, 20, true},
        {"a jump of a side of four", 0, {9, 11, 13, 15}, {0, 2, 4, 6}, 0, 20, false},
        {"a slide while stones are still set", 4, {9, 11, 13, 15}, {0, 2, 4, 6}, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteTurn match;
        match.gm.Arrange({.movesLeft = c.movesLeft});
        for (int p : c.red) match.gm.StandStone(1, match.game.point(p));
        for (int p : c.blue) match.gm.StandStone(0, match.game.point(p));
        const int mover = match.game.sideOn(c.from), standing = match.game.sideOn(c.to);
        const int stone = match.gm.StoneIndex(*match.game.stoneOn(c.from));
        match.relay.Receive(
            {{"OpCode", "105"}, {"PointIndex", std::to_string(c.to)}, {"StoneIndex", std::to_string(stone)}});
        match.replay();
        EXPECT_EQ(match.game.sideOn(c.to), c.allowed ? mover : standing);
        EXPECT_EQ(match.game.sideOn(c.from), c.allowed ? -1 : mover);
        EXPECT_EQ(match.gm.OpponentMovsCount(), c.allowed ? 1 : 0);
        EXPECT_EQ(match.refused(), c.allowed ? 0U : 1U);
    }
}

// The server's record of the match, after a connect that did not resume:
// what this device has is its beginning, the rest is played in order; kinds
// the relay does not play are left out; a record that does not begin with
// what this device has is not used.
TEST(LiveRelay, ACatchUpFromTheServersRecordAddsWhatWasMissedInOrder) {
    RemoteTurn match;
    const Sorvo::TextMap set{{"OpCode", "103"}, {"PointIndex", "5"}};
    const Sorvo::TextMap handOver{{"OpCode", "102"}, {"PlayerID", "u0"}};
    match.relay.Receive(set);
    match.replay();
    match.relay.CatchUp({{{"OpCode", "101"}}, set, {{"OpCode", "108"}, {"PlayerID", "u0"}}, handOver});
    match.replay();
    EXPECT_EQ(match.game.sideOn(5), 0);
    EXPECT_EQ(match.gm.CurrentplayerTurn(), "") << "the hand-over it missed";
    EXPECT_TRUE(match.gm.Hasturn());
    EXPECT_EQ(match.relay.Relays(), (std::vector<Sorvo::TextMap>{set, handOver}));
    EXPECT_EQ(match.refused(), 0U);

    match.relay.CatchUp({{{"OpCode", "104"}, {"PointIndex", "7"}}, handOver});
    match.replay();
    EXPECT_EQ(match.relay.Relays().size(), 2U) << "a record that disagrees is not used";
    EXPECT_EQ(match.game.sideOn(7), -1);
}

// A set lost with its connection, and the hand-over that overtook it on the
// new one and was refused for it: both are sent again, in order. A refusal
// with nothing unechoed before it drops the message.
TEST(LiveRelay, AMessageRefusedBehindOneLostWithItsConnectionIsSentAgainAfterIt) {
    RemoteTurn match;
    const Sorvo::TextMap set{{"OpCode", "104"}, {"PointIndex", "3"}};
    const Sorvo::TextMap handOver{{"OpCode", "102"}, {"PlayerID", ""}};
    match.relay.Sent(set);
    match.relay.Sent(handOver);
    match.relay.Refused(handOver);
    EXPECT_EQ(std::vector(match.relay.Unechoed().begin(), match.relay.Unechoed().end()),
              (std::vector<Sorvo::TextMap>{set, handOver}));
    match.relay.Refused(set);
    match.relay.Refused(handOver);
    EXPECT_TRUE(match.relay.Unechoed().empty());
}

// A restarted game re-enters its match from the server's record: this
// device's own set is replayed and not sent again; the turn the record ends
// in the middle of is handed over, once.
TEST(LiveRelay, AReentryRebuildsThisDevicesOwnSetAndSendsOnlyTheHandOverStillOwed) {
    RemoteTurn match;
    match.online.relay = &match.relay;
    match.online.sent.clear();  // the start of play
    match.gm.Arrange({.hasTurn = true, .turnOf = ""});
    match.relay.Rebuild({{{"OpCode", "98"}}, {{"OpCode", "104"}, {"PointIndex", "3"}}});
    match.replay();
    EXPECT_TRUE(match.relay.Rebuilt());
    EXPECT_EQ(match.game.sideOn(3), 1);
    EXPECT_FALSE(match.gm.Hasturn());
    EXPECT_EQ(match.online.sent, std::vector<std::string>{"102"});
    EXPECT_EQ(match.refused(), 0U);
}

// A re-entry of this device as blue (the other device, "u0", is red and
// moves first), whose record ends in this device's turn: the other device's
// set on 3, the hand-over, this device's set on 5 still to replay.
struct BlueReentry : RemoteTurn {
    BlueReentry() {
        online.players = {"", "u0"};
        online.count = 0;
        online.relay = &relay;
        online.sent.clear();  // the start of play
        gm.Arrange({.side = 0, .hasTurn = false, .turnOf = "u0"});
    }
    static std::vector<Sorvo::TextMap> record() {
        return {{{"OpCode", "98"}},
                {{"OpCode", "104"}, {"PointIndex", "3"}},
                {{"OpCode", "102"}, {"PlayerID", "u0"}},
                {{"OpCode", "103"}, {"PointIndex", "5"}}};
    }
};

// A tap while a re-entered board is being rebuilt would act on a board that
// is not yet the match's: every tap waits until the record is replayed, even
// in the frame after a rebuilt hand-over has given this device its turn.
TEST(LiveRelay, TapsWaitWhileAReentryRebuildsTheBoard) {
    BlueReentry match;
    match.relay.Rebuild(BlueReentry::record());
    for (int frame = 0; frame < 300; ++frame) {
        match.relay.Step(match.gm);
        match.game.app.step();
        match.game.tapPoint(9);  // a player who taps all along
    }
    EXPECT_FALSE(match.gm.Replaying());
    EXPECT_EQ(match.game.sideOn(3), 1);
    EXPECT_EQ(match.game.sideOn(5), 0);
    EXPECT_EQ(match.game.sideOn(9), -1);
    EXPECT_EQ(match.online.sent, std::vector<std::string>{"102"}) << "only the hand-over still owed";
    EXPECT_EQ(match.refused(), 0U);
}

// A re-entered turn goes on with the time the server says is left of it; an
// older server sends none, and a bad value is logged and changes nothing:
// the turn then goes on as counted here (from its rebuilt hand-over).
TEST(LiveRelay, AReentryGoesOnWithTheTimeLeftOfTheTurn) {
    const struct Case {
        std::optional<std::string> turnLeftMs;
        float used;  // seconds of the turn used when the rebuild ends
        bool logged;
    } cases[] = {
        {"5000", 15.0F, false},      {"20000", 0.0F, false}, {"0", 20.0F, false},    {"1250.5", 18.7495F, false},
        {std::nullopt, 0.0F, false}, {"-1", 0.0F, true},     {"20001", 0.0F, true},  {"1e300", 0.0F, true},
        {"soon", 0.0F, true},        {"", 0.0F, true},       {"5000ms", 0.0F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnLeftMs.value_or("(none)"));
        BlueReentry match;
        match.relay.Rebuild(BlueReentry::record(), c.turnLeftMs);
        for (int frame = 0; frame < 600; ++frame) {
            match.relay.Step(match.gm);
            if (!match.gm.Replaying()) break;  // read as the rebuild ends
            match.game.app.step();
        }
        ASSERT_FALSE(match.gm.Replaying());
        EXPECT_NEAR(match.gm.CurrentTurnTime(), c.used, 0.05F);
        EXPECT_NEAR(match.gm.TurnElapsed(), c.used, 0.05F);
        EXPECT_EQ(match.game.app.log().contains("is not a time within a turn"), c.logged);
    }
}

// A finished online match is reviewed from the scene's record of its moves, the other device's included.
TEST(LiveRelay, AFinishedMatchIsReviewedFromItsRecord) {
    RemoteTurn match;
    match.gm.Arrange({.hasTurn = true, .turnOf = ""});
    match.game.place(0);  // this device, red: a7
    match.gm.HandOverTo("u0");
    match.relay.Receive({{"OpCode", "103"}, {"PointIndex", "8"}});  // the other device, blue: b6
    match.replay();
    ASSERT_EQ(match.game.sideOn(8), 0);
    match.gm.ShowOnlineResult(true);

    match.game.app.tap("InfoPanel/ReviewButton");
    ReviewScreen* review = match.gm.object().get<ReviewScreen>();
    ASSERT_NE(review, nullptr);
    for (int frame = 0; review->Computing(); ++frame) {
        ASSERT_LT(frame, 3000) << "the review never finished";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        match.game.app.step();
    }
    ASSERT_NE(review->Result(), nullptr);
    ASSERT_EQ(review->Result()->moves.size(), 2U);
    EXPECT_EQ(review->Result()->moves[0].move, "a7");
    EXPECT_EQ(review->Result()->moves[1].move, "b6");
}

}  // namespace
}  // namespace mill::test
