/*
 * Loads or builds the endgame table once on a detached thread and publishes it through an atomic
 * pointer, which readers poll and find null until then.
 */
#include "scene/board/endgame_store.h"

#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include "log/log.h"
#include "platform/store/data_folder.h"

namespace mill::EndgameStore {
namespace {

// Never destroyed: the loading thread may still run while the program ends.
std::atomic<const ai::EndgameTable*> ready{nullptr};
std::atomic<bool> started{false};

void load() {
    try {
        const auto file = userCacheFolder() / ai::EndgameTable::fileName();
        const bool present = ai::EndgameTable::load(file).has_value();
        if (!present) log::info("Making the endgame table in " + file.string());
        ready.store(new ai::EndgameTable(ai::EndgameTable::loadOrBuild(file)));
    } catch (const std::exception& e) {
        // The pointer stays null and started is not reset, so no second attempt follows.
        log::error(std::string("The endgame table could not be made: ") + e.what());
    }
}

}  // namespace

void prepare() {
    // The exchange lets one caller through, even with several at once.
    if (!started.exchange(true)) std::thread(load).detach();
}

const ai::EndgameTable* tableIfReady() { return ready.load(); }

}  // namespace mill::EndgameStore
