/*
 * Keeps an unfinished match in the settings as one line of text and plays it back later. While
 * following_ is set, a change of the record or a new whole second of the turn clock rewrites the
 * text; a finished or left match discards it. PrepareResume sets a flag that start consumes, and
 * Resume then feeds the kept turns through the match one at a time. For a resumed match following_
 * is switched on only after this replay, so the half-built record does not overwrite the kept
 * text.
 */
#include "scene/board/match_save.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "log/log.h"
#include "platform/runtime.h"
#include "rules/move.h"
#include "rules/position.h"
#include "scene/board/gamemanager.h"
#include "scene/board/match_record.h"
#include "scene/board/point_data.h"
#include "scene/board/rules_engine_controller.h"
#include "scene/board/stone.h"

namespace mill {
namespace {

constexpr int kLastPoint = 23;
constexpr int kMaxTurns = 1000;

// A whole number in [low, high] that fills `text`.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not belong to the number, so "12x" ends
    // short of the text and is refused, as is an empty text.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Reads side:from:to:removed, with -1 for no point. "1:-1:9:-1" is side 1 setting a stone on point
// 9 without a removal. The last field takes all that is left, so a fifth field leaves a colon in
// it and NumberIn refuses it.
std::optional<SavedMatch::Turn> TurnOf(std::string_view text) {
    int fields[4];
    for (int i = 0; i < 4; ++i) {
        const std::size_t colon = i < 3 ? text.find(':') : text.size();
        if (colon == std::string_view::npos) return std::nullopt;
        const std::optional<int> value = NumberIn(text.substr(0, colon), i == 2 ? 0 : -1, i == 0 ? 1 : kLastPoint);
        if (!value || (i == 0 && *value < 0)) return std::nullopt;
        fields[i] = *value;
        text.remove_prefix(i < 3 ? colon + 1 : colon);
    }
    return SavedMatch::Turn{fields[0], fields[1], fields[2], fields[3]};
}

rules::Position CellOf(const PointData& p) { return {p.x, p.y}; }

}  // namespace

std::string SavedMatch::Encode() const {
    std::ostringstream out;
    out << kFormat << ' ' << variation << ' ' << mode << ' ' << clockTenths;
    for (const Turn& t : turns) out << ' ' << t.side << ':' << t.from << ':' << t.to << ':' << t.removed;
    return out.str();
}

std::optional<SavedMatch> SavedMatch::Decode(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // Two spaces in a row give an empty word, which the number checks refuse; one bad word
        // refuses the whole text, so no partly read match is returned.
        words.push_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    if (words.size() < 4 || words.size() > 4 + kMaxTurns || NumberIn(words[0], kFormat, kFormat) == std::nullopt)
        return std::nullopt;
    const auto variation = NumberIn(words[1], 0, 1), mode = NumberIn(words[2], 0, 2),
               clock = NumberIn(words[3], 0, 600);
    if (!variation || !mode || !clock) return std::nullopt;
    SavedMatch match{*variation, *mode, *clock, {}};
    for (std::size_t i = 4; i < words.size(); ++i) {
        const std::optional<Turn> turn = TurnOf(words[i]);
        if (!turn) return std::nullopt;
        match.turns.push_back(*turn);
    }
    return match;
}

MatchSave::MatchSave(Gamemanager& match, MatchRecord& record, Settings& settings)
    : match_(match), record_(record), settings_(settings) {}

std::optional<SavedMatch> MatchSave::Load(Settings& settings) {
    if (!settings.hasKey(kKey)) return std::nullopt;
    const std::string text = settings.getString(kKey);
    std::optional<SavedMatch> match = SavedMatch::Decode(text);
    if (!match) {
        log::error("The kept match is damaged or of another format; it is set aside");
        settings.setString(kSetAsideKey, text.substr(0, 20000));
        Discard(settings);
    }
    return match;
}

// Must come before start runs, which reads the resume flag; Current later reads the same variation
// and mode back from the settings.
void MatchSave::PrepareResume(Settings& settings, const SavedMatch& match) {
    settings.setInt("GameVariation", match.variation);
    settings.setInt("Mode", match.mode);
    settings.setInt(kResumeKey, 1);
}

void MatchSave::start() {
    const bool resume = settings_.getInt(kResumeKey, 0) == 1;
    // Deleted as soon as it is read, so a resume is tried once; the scene loaded after a refusal
    // starts a new match.
    settings_.deleteKey(kResumeKey);
    std::optional<SavedMatch> saved = resume ? Load(settings_) : std::nullopt;
    if (!saved) Discard(settings_);  // a new match replaces a kept one
    record_.OnChanged.subscribe([this] {
        if (following_) Keep();
    });
    match_.OnLeave.subscribe([this] {
        following_ = false;
        Discard(settings_);
    });
    if (saved)
        startRoutine(Resume(std::move(*saved)));
    else
        following_ = true;
}

void MatchSave::update() {
    if (!following_) return;
    if (match_.Gameover()) {
        following_ = false;
        Discard(settings_);
        return;
    }
    const int second = static_cast<int>(match_.CurrentTurnTime());
    // Compares whole seconds: going from 12.3 to 12.9 writes nothing, reaching 13.0 does.
    if (second != keptSecond_) Keep();
}

SavedMatch MatchSave::Current() const {
    SavedMatch match{settings_.getInt("GameVariation", 0),
                     settings_.getInt("Mode", 0),
                     static_cast<int>(std::lround(match_.CurrentTurnTime() * 10.0F)),
                     {}};
    // -1 stands for no point, the form TurnOf reads back: a set has no from.
    const auto indexOf = [](const Ref<PointData>& p) { return p ? p->PointIndex : -1; };
    for (const TurnRecord& turn : record_.Turns()) {
        const int removed = turn.removed ? indexOf(turn.removed->destination) : -1;
        match.turns.push_back({turn.side, indexOf(turn.from), indexOf(turn.to), removed});
    }
    return match;
}

void MatchSave::Keep() {
    keptSecond_ = static_cast<int>(match_.CurrentTurnTime());
    if (record_.Turns().empty())
        Discard(settings_);  // nothing played yet: nothing to continue
    else
        settings_.setString(kKey, Current().Encode());
}

// Takes the match by value, since the coroutine runs on after start has returned and needs the
// turns in its own frame.
Routine MatchSave::Resume(SavedMatch saved) {
    resuming_ = true;
    co_await waitUntil([this] { return match_.Hasturn(); });  // the first turn is granted
    log::info("Resuming the kept match at turn " + std::to_string(saved.turns.size()));
    match_.BeginReplay();
    runtime().time().timeScale = kReplaySpeed;
    // A finished match also ends the wait, so that the loop can refuse the turn instead of waiting
    // for ever.
    const auto ready = [this] {
        const AI* ai = match_.mAI.get();
        return match_.Gameover() ||
               (match_.Hasturn() && match_.State() == Gamemanager::IDLE && !(ai && ai->isComputing()));
    };
    bool refused = false;
    for (const SavedMatch::Turn& turn : saved.turns) {
        co_await waitUntil(ready);
        if (match_.Gameover() || turn.side != match_.ActivePlayer() || !Play(turn)) {
            refused = true;
            break;
        }
        // When the rules engine plays side 0, Play has already handed the removal over with the
        // move.
        if (turn.removed < 0 || (match_.RulesEnginePlays() && turn.side == 0)) continue;
        co_await waitUntil([this, &turn] {
            const Stone* victim = match_.Point(turn.removed).stone.get();
            return match_.Gameover() || (victim && victim->Removable() && !victim->StartMove);
        });
        if (match_.Gameover() || !PlayRemoval(turn)) {
            refused = true;
            break;
        }
    }
    // The last action lands before play goes on.
    co_await waitUntil([this] {
        const auto& stones = match_.StoneContainer();
        const bool busy = std::any_of(stones.begin(), stones.end(), [](const Ref<Stone>& ref) {
            const Stone* s = ref.get();
            return s && (s->StartMove || s->Isout);
        });
        return match_.Gameover() || (!busy && match_.State() == Gamemanager::IDLE);
    });
    runtime().time().timeScale = 1.0F;
    if (!refused) OnResumed.invoke();
    match_.EndReplay(static_cast<float>(saved.clockTenths) / 10.0F);
    resuming_ = false;
    if (refused) {
        SetAside(saved, "a kept turn is refused");
        runtime().loadScene("GameScene");
        co_return;
    }
    following_ = true;
    Keep();
}

bool MatchSave::Play(const SavedMatch::Turn& turn) {
    PointData& to = match_.Point(turn.to);
    // No from point means a set; a from point without a stone means the kept turns and the board
    // disagree, and the turn is refused.
    Stone* stone = turn.from >= 0 ? match_.Point(turn.from).stone.get() : nullptr;
    if (turn.from >= 0 && !stone) return false;
    const bool computer = match_.Gamemode() == Gamemanager::PlayervsCPU && turn.side == 0;
    if (computer && match_.RulesEnginePlays()) {
        AI* ai = match_.mAI.get();
        if (!ai) return false;
        const rules::Position dest = CellOf(to);
        std::optional<rules::Position> src, kill;
        if (stone) src = CellOf(match_.Point(turn.from));
        if (turn.removed >= 0) kill = CellOf(match_.Point(turn.removed));
        // Success is judged by the record having grown by exactly one turn. The Move is built from
        // pointers to dest, src and kill, so these locals must stay alive through the call.
        const std::size_t before = record_.Turns().size();
        ai->playRecordedMove(rules::Move(&dest, src ? &*src : nullptr, kill ? &*kill : nullptr));
        return record_.Turns().size() == before + 1;
    }
    const Actor by = computer ? Actor::Easy : Actor::Tap;
    const ActionResult done =
        stone ? match_.RequestMove(*stone, to, by, false) : match_.RequestSet(turn.side, to, by, false);
    if (!done) log::error("Resuming: a kept turn is refused: " + done.refusal);
    return static_cast<bool>(done);
}

// Plays the removal as a request of its own, by the computer's actor for side 0 and as a tap
// otherwise. An empty point becomes a refusal without asking the match.
bool MatchSave::PlayRemoval(const SavedMatch::Turn& turn) {
    Stone* victim = match_.Point(turn.removed).stone.get();
    const bool computer = match_.Gamemode() == Gamemanager::PlayervsCPU && turn.side == 0;
    const ActionResult done = victim ? match_.RequestRemoval(*victim, computer ? Actor::Easy : Actor::Tap)
                                     : ActionResult{"no stone to remove"};
    if (!done) log::error("Resuming: a kept removal is refused: " + done.refusal);
    return static_cast<bool>(done);
}

// Encodes the match afresh under the set-aside key before discarding the kept one, so its turns
// are not lost.
void MatchSave::SetAside(const SavedMatch& saved, const std::string& why) {
    log::error("The kept match is set aside: " + why);
    settings_.setString(kSetAsideKey, saved.Encode());
    Discard(settings_);
}

}  // namespace mill
