/*
 * Puts typed access on top of three virtual operations, load, store and erase, and implements them
 * in memory. Each public call makes exactly one of these calls and takes no lock itself, so an
 * implementation must do its own locking.
 */
#include "platform/store/settings.h"

#include "log/log.h"

namespace mill {
namespace {

void logWrongType(std::string_view key, const char* wanted) {
    log::error("Setting \"" + std::string(key) + "\" is not stored as " + wanted + "; using the default");
}

}  // namespace

Settings::~Settings() = default;

int Settings::getInt(std::string_view key, int defaultValue) const {
    const std::optional<Value> value = load(key);
    if (!value) return defaultValue;
    // Nothing is converted: the text "5" read as an integer gives the default and a log line.
    if (const int* number = std::get_if<int>(&*value)) return *number;
    logWrongType(key, "an integer");
    return defaultValue;
}

std::string Settings::getString(std::string_view key, std::string_view defaultValue) const {
    std::optional<Value> value = load(key);
    if (!value) return std::string(defaultValue);
    // Moves out of the local copy that load returned; the stored value is untouched.
    if (std::string* text = std::get_if<std::string>(&*value)) return std::move(*text);
    logWrongType(key, "a text");
    return std::string(defaultValue);
}

void Settings::setInt(std::string_view key, int value) { store(key, Value(value)); }

void Settings::setString(std::string_view key, std::string_view value) { store(key, Value(std::string(value))); }

// Loads the whole value, so one that load cannot deliver counts as absent.
bool Settings::hasKey(std::string_view key) const { return load(key).has_value(); }

void Settings::deleteKey(std::string_view key) { erase(key); }

std::optional<Settings::Value> MemorySettings::load(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void MemorySettings::store(std::string_view key, const Value& value) {
    std::lock_guard lock(mutex_);
    // Replaces the type along with the value: a text stored over an integer leaves only the text.
    values_.insert_or_assign(std::string(key), value);
}

void MemorySettings::erase(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

}  // namespace mill
