/*
 * Chooses where secrets are kept and implements the in-memory store. makeSecretStore probes the
 * secret service once, and the store it returns does not switch if the service comes or goes
 * later. The in-memory store guards its map with one mutex and hands out copies.
 */
#include "platform/store/secret_store.h"

#include "log/log.h"
#include "platform/store/data_folder.h"

namespace mill {

SecretStore::~SecretStore() = default;

std::optional<std::string> MemorySecretStore::get(std::string_view name) {
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(name);
    if (found == secrets_.end()) return std::nullopt;
    log::hideSecret(found->second);
    return found->second;
}

bool MemorySecretStore::set(std::string_view name, std::string_view value) {
    log::hideSecret(value);
    std::lock_guard lock(mutex_);
    secrets_.insert_or_assign(std::string(name), std::string(value));
    return true;
}

bool MemorySecretStore::erase(std::string_view name) {
    std::lock_guard lock(mutex_);
    // The map's transparent comparison finds a string_view without building a string; erasing by
    // iterator then needs no second search.
    if (const auto found = secrets_.find(name); found != secrets_.end()) secrets_.erase(found);
    return true;
}

std::filesystem::path FileSecretStore::defaultFolder() { return userDataFolder() / "secrets"; }

std::unique_ptr<SecretStore> makeSecretStore(const std::filesystem::path& fallbackFolder) {
    if (LibsecretStore::available()) {
        log::info("Secrets are kept in the desktop's secret service");
        return std::make_unique<LibsecretStore>();
    }
    log::info("No secret service answers; secrets are kept in " + fallbackFolder.string());
    return std::make_unique<FileSecretStore>(fallbackFolder);
}

}  // namespace mill
