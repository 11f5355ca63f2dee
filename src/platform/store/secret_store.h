// Protected storage for credentials (the session token "AuthToken"): the
// desktop's secret service where one answers, else a file only the user can
// read. Secret values never reach the log.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mill {

// Named secrets. Every call is thread-safe; failures are logged (without the
// value) and reported through the result, never thrown. Each value read or
// stored is masked in the log from then on.
class SecretStore {
public:
    virtual ~SecretStore();

    // The secret named `name`; nothing when none is stored or it can't be read.
    virtual std::optional<std::string> get(std::string_view name) = 0;
    // Stores `value` under `name`, replacing any; false when it failed.
    virtual bool set(std::string_view name, std::string_view value) = 0;
    // Removes the secret named `name`; true also when there was none.
    virtual bool erase(std::string_view name) = 0;
};

// Secrets in the desktop's secret service (libsecret), in its default
// collection.
class LibsecretStore final : public SecretStore {
public:
    // Whether a secret service answers on the session bus.
    static bool available();

    std::optional<std::string> get(std::string_view name) override;
    bool set(std::string_view name, std::string_view value) override;
    bool erase(std::string_view name) override;
};

// Secrets as files in one folder that only the user may enter (0700), one
// file per secret, readable by the user alone (0600), replaced atomically.
// Names are limited to letters, digits, '_', '-' and '.' (not leading).
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path folder);

    // "secrets" in the user's data folder.
    static std::filesystem::path defaultFolder();

    std::optional<std::string> get(std::string_view name) override;
    bool set(std::string_view name, std::string_view value) override;
    bool erase(std::string_view name) override;

private:
    // Creates the folder (0700), or restricts an existing one of this user
    // to them; false, with a line on storing `name`, when it cannot serve.
    bool folderForTheUserAlone(std::string_view name) const;

    std::mutex mutex_;
    std::filesystem::path folder_;
};

// Secrets in memory; for tests.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> get(std::string_view name) override;
    bool set(std::string_view name, std::string_view value) override;
    bool erase(std::string_view name) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> secrets_;
};

// The secret service when one answers, else a `FileSecretStore` in
// `fallbackFolder`. Logs which one it chose.
std::unique_ptr<SecretStore> makeSecretStore(
    const std::filesystem::path& fallbackFolder = FileSecretStore::defaultFolder());

}  // namespace mill
