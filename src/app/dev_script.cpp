/*
 * Turns script text into a checked list of steps and plays them against the running game.
 * parseScript cuts the text into steps, splits each into words and refuses the whole script at the
 * first bad one, so nothing runs half understood. DevScript then walks the steps as a coroutine,
 * queueing presses and text in ScriptedInputBackend. The game receives them from the next
 * pollInput, behind the real input of the wrapped back end.
 */
#include "app/dev_script.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "log/log.h"
#include "platform/runtime.h"

namespace mill {

// Both events leave in the same poll, so the press must be queued before the release.
void ScriptedInputBackend::tapAt(Vec2 position) {
    queued_.push_back({InputEvent::Kind::PointerDown, position, 0, Key::Back, {}});
    queued_.push_back({InputEvent::Kind::PointerUp, position, 0, Key::Back, {}});
}

void ScriptedInputBackend::typeText(std::string text) {
    queued_.push_back({InputEvent::Kind::Text, {}, 0, Key::Back, std::move(text)});
}

// Drains the queue completely, so a scripted event is delivered once and in the order it was
// queued.
void ScriptedInputBackend::pollInput(std::vector<InputEvent>& events) {
    inner_.pollInput(events);
    while (!queued_.empty()) {
        events.push_back(queued_.front());
        queued_.pop_front();
    }
}

namespace {

// The longest wait a script may ask for: an hour is far past any screenshot's moment.
constexpr double kLongestWait = 3600.0;

constexpr std::string_view kBlanks = " \t\n\r\f\v";

bool isBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

// The step's first word as written.
std::string_view firstWord(std::string_view step) {
    // For a step of blanks only the search returns npos; the clamp to the size keeps remove_prefix
    // within the view.
    step.remove_prefix(std::min(step.find_first_not_of(kBlanks), step.size()));
    return step.substr(0, std::min(step.find_first_of(kBlanks), step.size()));
}

// The steps of a script: its text cut at each ';' outside double quotes.
std::vector<std::string_view> stepTexts(std::string_view script) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t from = 0;
    // Runs one past the last character so that the final step, which has no ';' after it, is cut
    // too: "a;b" yields "a" at index 1 and "b" at index 3.
    for (std::size_t i = 0; i <= script.size(); ++i) {
        if (i < script.size() && script[i] == '"') quoted = !quoted;
        if (i == script.size() || (script[i] == ';' && !quoted)) {
            out.push_back(script.substr(from, i - from));
            from = i + 1;
        }
    }
    return out;
}

// The words of one step, blank-separated; double quotes keep blanks and ';' inside a
// word and are dropped. Nothing when a quote is not closed.
std::optional<std::vector<std::string>> words(std::string_view step) {
    std::vector<std::string> out;
    for (std::size_t i = 0;;) {
        while (i < step.size() && isBlank(step[i])) ++i;
        if (i == step.size()) return out;
        std::string word;
        // Quoted and plain stretches join into one word until a blank outside quotes: a"b c"d
        // becomes ab cd, and a bare pair of quotes gives an empty word.
        while (i < step.size() && !isBlank(step[i])) {
            if (step[i] != '"') {
                word += step[i++];
                continue;
            }
            const std::size_t close = step.find('"', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word.append(step.substr(i + 1, close - i - 1));
            i = close + 1;
        }
        out.push_back(std::move(word));
    }
}

// The step's text after its first word, without the blanks around it.
std::string textAfterVerb(std::string_view step) {
    step.remove_prefix(std::min(step.find_first_not_of(kBlanks), step.size()));
    step.remove_prefix(std::min(step.find_first_of(kBlanks), step.size()));
    const std::size_t first = step.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return std::string(step.substr(first, step.find_last_not_of(kBlanks) + 1 - first));
}

// A wait's seconds: the whole word a number from 0 to `kLongestWait`.
std::optional<double> seconds(const std::string& word) {
    double value = 0.0;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // The range test is written as a negation so that "nan", which from_chars accepts, fails it as
    // well. Comparing stop with end refuses trailing characters, as in "1.5s".
    if (error != std::errc() || stop != end || !(value >= 0.0 && value <= kLongestWait)) return std::nullopt;
    return value;
}

}  // namespace

ParsedScript parseScript(std::string_view script) {
    using Verb = ScriptStep::Verb;
    static const std::map<std::string, Verb, std::less<>> verbs = {
        {"wait", Verb::Wait}, {"tap", Verb::Tap}, {"type", Verb::Type}, {"shot", Verb::Shot}, {"quit", Verb::Quit}};
    ParsedScript parsed;
    const std::vector<std::string_view> texts = stepTexts(script);
    for (std::size_t number = 0; number < texts.size(); ++number) {
        const std::string_view text = texts[number];
        // Clears the steps already read, so an error never comes with a partial list. The number
        // counts from 1 and includes empty steps: in "quit;;foo" the bad step is 3.
        const auto fail = [&](const std::string& why) {
            parsed.steps.clear();
            parsed.error = "step " + std::to_string(number + 1) + " \"" + std::string(firstWord(text)) + "\": " + why;
            return parsed;
        };
        const std::optional<std::vector<std::string>> step = words(text);
        if (!step) return fail("a double quote is not closed");
        if (step->empty()) continue;
        const auto verb = verbs.find(step->front());
        if (verb == verbs.end()) return fail("unknown step (wait, tap, type, shot or quit)");
        // The text comes from the raw step, not from its words, so runs of blanks and the quotes
        // themselves are typed too. Quotes must still be paired, because the step was split into
        // words first.
        if (verb->second == Verb::Type) {
            std::string typed = textAfterVerb(text);
            if (typed.empty()) return fail("takes text after it");
            parsed.steps.push_back({Verb::Type, 0.0, std::move(typed)});
            continue;
        }
        // The verb counts as a word, so tap needs exactly two; a path with blanks passes only when
        // quoted.
        const std::size_t arguments = verb->second == Verb::Quit ? 0 : 1;
        if (step->size() != arguments + 1)
            return fail(arguments == 0 ? "takes nothing after it" : "takes one word after it");
        ScriptStep next{verb->second, 0.0, arguments ? (*step)[1] : std::string()};
        if (next.verb == Verb::Wait) {
            const auto wait = seconds((*step)[1]);
            if (!wait)
                return fail("\"" + (*step)[1] + "\" is not a number of seconds (0 to " +
                            std::to_string(static_cast<int>(kLongestWait)) + ")");
            next.seconds = *wait;
        }
        parsed.steps.push_back(std::move(next));
    }
    return parsed;
}

Routine DevScript::Run() {
    for (const ScriptStep& step : steps_) {
        switch (step.verb) {
            case ScriptStep::Verb::Wait: {
                // Real seconds: a dialog that pauses the game does not stop the script.
                const double until = runtime().time().unscaledTime + step.seconds;
                co_await waitUntil([this, until] { return runtime().time().unscaledTime >= until; });
                break;
            }
            case ScriptStep::Verb::Tap:
                // The object is looked up when the step runs, so it may have been created during
                // an earlier wait. A missing one is logged and the script goes on.
                if (const SceneObject* target = runtime().find(step.argument))
                    input_.tapAt(target->worldPosition());
                else
                    log::error("Script: no object " + step.argument);
                // Gives the game a frame to take in the queued press before the next step acts on
                // the result.
                co_await waitFrame();
                break;
            case ScriptStep::Verb::Type:
                input_.typeText(step.argument);
                co_await waitFrame();
                break;
            case ScriptStep::Verb::Shot:
                co_await waitEndOfFrame();
                if (!runtime().captureScreen(step.argument))
                    log::error("Script: the screenshot " + step.argument + " was not written");
                break;
            case ScriptStep::Verb::Quit: runtime().quit(); break;
        }
    }
}

}  // namespace mill
