/*
 * Turns a script into steps and plays them against the running game. parseScript checks the whole
 * text first, so a bad step anywhere means none is run. DevScript::Run then takes the steps in
 * order: taps and text go into the queue of ScriptedInputBackend, which hands them over at the
 * next pollInput together with the real input, while waits, shots and quitting go through the
 * runtime.
 */
#include "app/dev_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "log/log.h"
#include "platform/runtime.h"

namespace mill {

void ScriptedInputBackend::tapAt(Vec2 position) {
    queued_.push_back({InputEvent::Kind::PointerDown, position, 0, Key::Back, {}});
    queued_.push_back({InputEvent::Kind::PointerUp, position, 0, Key::Back, {}});
}

void ScriptedInputBackend::typeText(std::string text) {
    queued_.push_back({InputEvent::Kind::Text, {}, 0, Key::Back, std::move(text)});
}

// Real events come first, then the whole queue in the order it was filled, so a tap's press and
// release arrive in the same poll.
void ScriptedInputBackend::pollInput(std::vector<InputEvent>& events) {
    inner_.pollInput(events);
    while (!queued_.empty()) {
        events.push_back(queued_.front());
        queued_.pop_front();
    }
}

namespace {

// The words of one step.
std::vector<std::string> words(std::string_view step) {
    std::istringstream in{std::string(step)};
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The step's text after its first word, without the blanks around it.
std::string textAfterVerb(std::string_view step) {
    // For " type  Hello  world " the result is "Hello  world": the inner blanks survive, which
    // joining the output of words would not achieve. The min calls turn npos into the full length,
    // so a blank step or a lone verb gives an empty string.
    constexpr std::string_view blanks = " \t\n\r\f\v";
    step.remove_prefix(std::min(step.find_first_not_of(blanks), step.size()));
    step.remove_prefix(std::min(step.find_first_of(blanks), step.size()));
    const std::size_t first = step.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(step.substr(first, step.find_last_not_of(blanks) + 1 - first));
}

// A wait's seconds: the whole word a finite number, 0 or more.
std::optional<double> seconds(const std::string& word) {
    double value = 0.0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // from_chars stops at the first character it cannot use, so "1.5s" fails the end check. It
    // also accepts "inf" and "nan", which the finite check refuses.
    if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0.0) return std::nullopt;
    return value;
}

}  // namespace

ParsedScript parseScript(std::string_view script) {
    using Verb = ScriptStep::Verb;
    static const std::map<std::string, Verb, std::less<>> verbs = {
        {"wait", Verb::Wait}, {"tap", Verb::Tap}, {"type", Verb::Type}, {"shot", Verb::Shot}, {"quit", Verb::Quit}};
    ParsedScript parsed;
    std::size_t number = 0;
    // For "wait 1;quit", of size 11, from goes 0, 7, 12 and the loop ends. Empty steps count
    // towards the number too, so in "wait 1;;foo" the error names step 3.
    for (std::size_t from = 0; from <= script.size(); ++number) {
        const std::size_t end = std::min(script.find(';', from), script.size());
        const std::string_view text = script.substr(from, end - from);
        const std::vector<std::string> step = words(text);
        from = end + 1;
        if (step.empty()) continue;
        const auto fail = [&](const std::string& why) {
            parsed.steps.clear();
            parsed.error = "step " + std::to_string(number + 1) + " \"" + step.front() + "\": " + why;
            return parsed;
        };
        const auto verb = verbs.find(step.front());
        if (verb == verbs.end()) return fail("unknown step (wait, tap, type, shot or quit)");
        // Handled before the word count below, because typed text may have several words.
        if (verb->second == Verb::Type) {
            std::string typed = textAfterVerb(text);
            if (typed.empty()) return fail("takes text after it");
            parsed.steps.push_back({Verb::Type, 0.0, std::move(typed)});
            continue;
        }
        const std::size_t arguments = verb->second == Verb::Quit ? 0 : 1;
        // A blank always splits words, so an object path or file name containing one is refused
        // here.
        if (step.size() != arguments + 1)
            return fail(arguments == 0 ? "takes nothing after it" : "takes one word after it");
        ScriptStep next{verb->second, 0.0, arguments ? step[1] : std::string()};
        if (next.verb == Verb::Wait) {
            const auto wait = seconds(step[1]);
            if (!wait) return fail("\"" + step[1] + "\" is not a number of seconds (finite, 0 or more)");
            next.seconds = *wait;
        }
        parsed.steps.push_back(std::move(next));
    }
    return parsed;
}

Routine DevScript::Run() {
    // The reference into steps_ is held across the waits, so the list must not change while the
    // routine runs.
    for (const ScriptStep& step : steps_) {
        switch (step.verb) {
            case ScriptStep::Verb::Wait: {
                // Real seconds: a dialog that pauses the game does not stop the script.
                const double until = runtime().time().unscaledTime + step.seconds;
                co_await waitUntil([this, until] { return runtime().time().unscaledTime >= until; });
                break;
            }
            case ScriptStep::Verb::Tap:
                // The object is looked up when its step runs, so it may appear during an earlier
                // wait. A missing one is logged and the script goes on.
                if (const SceneObject* target = runtime().find(step.argument))
                    input_.tapAt(target->worldPosition());
                else
                    log::error("Script: no object " + step.argument);
                // Gives the queued press a frame to be delivered before the next step starts.
                co_await waitFrame();
                break;
            case ScriptStep::Verb::Type:
                input_.typeText(step.argument);
                co_await waitFrame();
                break;
            case ScriptStep::Verb::Shot:
                co_await waitEndOfFrame();
                runtime().captureScreen(step.argument);
                break;
            case ScriptStep::Verb::Quit: runtime().quit(); break;
        }
    }
}

}  // namespace mill
