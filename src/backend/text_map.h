// A map of text to text that keeps its keys in insertion order: user
// metadata, token variables and request headers travel in the order they
// were made.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quorlane::Sorvo {

class TextMap {
public:
    using value_type = std::pair<std::string, std::string>;
    using const_iterator = std::vector<value_type>::const_iterator;

    TextMap() = default;
    // Entries in order; a repeated key keeps its first place and its last value.
    TextMap(std::initializer_list<value_type> entries);

    // Sets `key` to `value`; an existing key keeps its place.
    void set(std::string key, std::string value);
    // The value under `key`, or nullptr.
    const std::string* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under `key`; throws std::out_of_range naming the key when it is missing.
    const std::string& at(std::string_view key) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    friend bool operator==(const TextMap&, const TextMap&) = default;

private:
    std::vector<value_type> entries_;
};

}  // namespace Quorlane::Sorvo
