/*
 * Stores the pairs in a vector and searches it from the front by key, which preserves insertion
 * order at a cost that grows with the number of entries. Every insertion goes through set, which
 * keeps keys unique.
 */
#include "backend/text_map.h"

#include <algorithm>
#include <stdexcept>

namespace Quorlane::Sorvo {

TextMap::TextMap(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries) set(key, value);
}

void TextMap::set(std::string key, std::string value) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
    if (it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace_back(std::move(key), std::move(value));
}

// The pointer refers into the vector, so do not keep it across a set that may add a key.
const std::string* TextMap::find(std::string_view key) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
}

const std::string& TextMap::at(std::string_view key) const {
    if (const std::string* value = find(key)) return *value;
    throw std::out_of_range("The given key '" + std::string(key) + "' was not present in the map.");
}

}  // namespace Quorlane::Sorvo
