// Reads any input as a development script. A refusal is fine (it names a
// step); a script that reads has only steps that can run: waits within
// bounds, typed text that is not empty.
#include <stdexcept>
#include <string_view>

#include "app/dev_script.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mill::ParsedScript parsed = mill::parseScript(text);
    if (!parsed.error.empty()) {
        if (!parsed.steps.empty() || parsed.error.rfind("step ", 0) != 0)
            throw std::logic_error("a refused script names no step or keeps steps");
        return 0;
    }
    using Verb = mill::ScriptStep::Verb;
    for (const mill::ScriptStep& step : parsed.steps) {
        if (step.verb == Verb::Wait && !(step.seconds >= 0.0 && step.seconds <= 3600.0))
            throw std::logic_error("a wait out of bounds was read");
        if (step.verb == Verb::Type && step.argument.empty())
            throw std::logic_error("a type step without text was read");
    }
    return 0;
}
