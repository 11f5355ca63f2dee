// The rules engine for the server, as a Node-API module:
//
//   sceneGrid            the grid cell [x, y] of each scene point index 0..23
//   WHITE, BLACK         the engine's colours of the two sides (red is white)
//   stonesPerSide        the stones each side sets (the nine of MILL9)
//   turns(stones, toSet, mover)
//                        every legal turn of `mover` and the game's state with
//                        it to play: { state, turns: [[dest, src, kill], ...] },
//                        each position an [x, y] or null. stones: [[x, y, colour],
//                        ...]; toSet: [white's, black's] stones still to set.
//
// Nothing is kept between calls. Bad arguments throw a JavaScript TypeError;
// no C++ exception leaves a call.
#include <node_api.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rules/game_board.h"
#include "rules/player.h"
#include "scene/board/scene_grid.h"

namespace {

using mill::rules::GameBoard;
using mill::rules::GameColor;
using mill::rules::Player;
using mill::rules::Position;
namespace geometry = mill::rules::geometry;

constexpr std::int32_t kStonesPerSide = 9;

// An argument the caller got wrong: reported as a TypeError with this text.
class BadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed Node-API call (its JavaScript exception, if any, is already pending).
class NapiFailure : public std::runtime_error {
public:
    NapiFailure() : std::runtime_error("Node-API call failed") {}
};

void check(napi_status status) {
    if (status != napi_ok) throw NapiFailure();
}

napi_value number(napi_env env, std::int32_t value) {
    napi_value result;
    check(napi_create_int32(env, value, &result));
    return result;
}

napi_value array(napi_env env, std::size_t length) {
    napi_value result;
    check(napi_create_array_with_length(env, length, &result));
    return result;
}

void setElement(napi_env env, napi_value target, std::uint32_t index, napi_value value) {
    check(napi_set_element(env, target, index, value));
}

void setProperty(napi_env env, napi_value target, const char* name, napi_value value) {
    check(napi_set_named_property(env, target, name, value));
}

napi_value cell(napi_env env, std::int32_t x, std::int32_t y) {
    napi_value pair = array(env, 2);
    setElement(env, pair, 0, number(env, x));
    setElement(env, pair, 1, number(env, y));
    return pair;
}

napi_value cellOrNull(napi_env env, const Position* position) {
    if (position != nullptr) return cell(env, position->getX(), position->getY());
    napi_value null;
    check(napi_get_null(env, &null));
    return null;
}

// The elements of an array of at most `max` entries.
std::uint32_t arrayLength(napi_env env, napi_value value, std::uint32_t max, const std::string& what) {
    bool isArray = false;
    check(napi_is_array(env, value, &isArray));
    if (!isArray) throw BadArgument(what + " must be an array");
    std::uint32_t length = 0;
    check(napi_get_array_length(env, value, &length));
    if (length > max) throw BadArgument(what + " has more than " + std::to_string(max) + " entries");
    return length;
}

napi_value element(napi_env env, napi_value source, std::uint32_t index) {
    napi_value result;
    check(napi_get_element(env, source, index, &result));
    return result;
}

std::int32_t wholeNumber(napi_env env, napi_value value, std::int32_t min, std::int32_t max, const std::string& what) {
    napi_valuetype type;
    check(napi_typeof(env, value, &type));
    double n = NAN;
    if (type == napi_number) check(napi_get_value_double(env, value, &n));
    if (!(n >= min && n <= max && n == std::floor(n)))
        throw BadArgument(what + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    return static_cast<std::int32_t>(n);
}

GameColor side(napi_env env, napi_value value, const std::string& what) {
    return static_cast<GameColor>(wholeNumber(env, value, 0, 1, what + " (WHITE or BLACK)"));
}

// Puts every stone of `stones` on the empty board.
void placeStones(napi_env env, napi_value stones, GameBoard& board) {
    const std::uint32_t count = arrayLength(env, stones, geometry::kPointCount, "stones");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string what = "stones[" + std::to_string(i) + "]";
        napi_value stone = element(env, stones, i);
        if (arrayLength(env, stone, 3, what) != 3) throw BadArgument(what + " must be [x, y, colour]");
        const std::int32_t x = wholeNumber(env, element(env, stone, 0), 0, GameBoard::LENGTH - 1, what + " x");
        const std::int32_t y = wholeNumber(env, element(env, stone, 1), 0, GameBoard::LENGTH - 1, what + " y");
        const GameColor color = side(env, element(env, stone, 2), what + " colour");
        if (board.getColorAt(x, y) != GameColor::NOTHING) throw BadArgument(what + " is not on an empty board point");
        board.makeSetMove(board.getGameBoardPosAt(x, y), color);
    }
}

const char* stateName(GameBoard::GameState state) {
    switch (state) {
        case GameBoard::GameState::WON_NO_MOVES: return "WON_NO_MOVES";
        case GameBoard::GameState::WON_KILLED_ALL: return "WON_KILLED_ALL";
        case GameBoard::GameState::REMIS: return "REMIS";
        case GameBoard::GameState::RUNNING: break;
    }
    return "RUNNING";
}

napi_value turns(napi_env env, napi_callback_info info) {
    std::size_t argc = 3;
    napi_value argv[3];
    check(napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr));
    if (argc < 3) throw BadArgument("turns(stones, toSet, mover) needs three arguments");

    mill::rules::Mill9 board;
    placeStones(env, argv[0], board);
    Player white(GameColor::WHITE);
    Player black(GameColor::BLACK);
    white.setOtherPlayer(&black);
    black.setOtherPlayer(&white);
    if (arrayLength(env, argv[1], 2, "toSet") != 2) throw BadArgument("toSet must be [white's, black's]");
    white.setSetCount(wholeNumber(env, element(env, argv[1], 0), 0, kStonesPerSide, "toSet[0]"));
    black.setSetCount(wholeNumber(env, element(env, argv[1], 1), 0, kStonesPerSide, "toSet[1]"));
    const Player& mover = side(env, argv[2], "mover") == GameColor::WHITE ? white : black;

    const mill::rules::MoveList moves = board.possibleMoves(mover);
    napi_value list = array(env, moves.size());
    std::uint32_t i = 0;
    for (const auto& move : moves) {
        napi_value turn = array(env, 3);
        setElement(env, turn, 0, cellOrNull(env, move.getDest()));
        setElement(env, turn, 1, cellOrNull(env, move.getSrc()));
        setElement(env, turn, 2, cellOrNull(env, move.getKill()));
        setElement(env, list, i++, turn);
    }
    napi_value result;
    check(napi_create_object(env, &result));
    napi_value state;
    check(napi_create_string_utf8(env, stateName(board.getGameState(mover)), NAPI_AUTO_LENGTH, &state));
    setProperty(env, result, "state", state);
    setProperty(env, result, "turns", list);
    return result;
}

// Runs `body` so that every C++ exception becomes a JavaScript one.
template <typename Body>
napi_value guarded(napi_env env, Body body) {
    try {
        return body();
    } catch (const BadArgument& e) {
        napi_throw_type_error(env, nullptr, e.what());
    } catch (const NapiFailure&) {
        bool pending = false;
        napi_is_exception_pending(env, &pending);
        if (!pending) napi_throw_error(env, nullptr, "the rules addon could not read its arguments");
    } catch (const std::exception& e) {
        napi_throw_error(env, nullptr, e.what());
    } catch (...) {
        napi_throw_error(env, nullptr, "the rules addon failed");
    }
    return nullptr;
}

napi_value sceneGrid(napi_env env) {
    napi_value grid = array(env, mill::kSceneGrid.size());
    for (std::uint32_t i = 0; i < mill::kSceneGrid.size(); ++i)
        setElement(env, grid, i, cell(env, mill::kSceneGrid[i][0], mill::kSceneGrid[i][1]));
    return grid;
}

napi_value init(napi_env env, napi_value exports) {
    setProperty(env, exports, "sceneGrid", sceneGrid(env));
    setProperty(env, exports, "WHITE", number(env, static_cast<std::int32_t>(GameColor::WHITE)));
    setProperty(env, exports, "BLACK", number(env, static_cast<std::int32_t>(GameColor::BLACK)));
    setProperty(env, exports, "stonesPerSide", number(env, kStonesPerSide));
    napi_value function;
    check(napi_create_function(
        env, "turns", NAPI_AUTO_LENGTH,
        [](napi_env e, napi_callback_info info) { return guarded(e, [&] { return turns(e, info); }); }, nullptr,
        &function));
    setProperty(env, exports, "turns", function);
    return exports;
}

}  // namespace

NAPI_MODULE_INIT() {
    return guarded(env, [&] { return init(env, exports); });
}
