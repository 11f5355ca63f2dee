#include "app/dev_script.h"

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

void ScriptedInputBackend::pollInput(std::vector<InputEvent>& events) {
    inner_.pollInput(events);
    while (!queued_.empty()) {
        events.push_back(queued_.front());
        queued_.pop_front();
    }
}

Routine DevScript::Run() {
    std::istringstream steps(script_);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::istringstream words(step);
        std::string verb, argument;
        words >> verb >> argument;
        if (verb == "wait") {
            // Real seconds: a dialog that pauses the game does not stop the script.
            const double until = runtime().time().unscaledTime + std::stod(argument);
            co_await waitUntil([this, until] { return runtime().time().unscaledTime >= until; });
        } else if (verb == "type") {
            std::string rest;
            std::getline(words, rest);
            input_.typeText(argument + rest);
            co_await waitFrame();
        } else if (verb == "tap") {
            if (const SceneObject* target = runtime().find(argument))
                input_.tapAt(target->worldPosition());
            else
                log::error("Script: no object " + argument);
            co_await waitFrame();
        } else if (verb == "shot") {
            co_await waitEndOfFrame();
            runtime().captureScreen(argument);
        } else if (verb == "quit") {
            runtime().quit();
        } else if (!verb.empty()) {
            log::error("Script: unknown step " + verb);
        }
    }
}

}  // namespace mill
