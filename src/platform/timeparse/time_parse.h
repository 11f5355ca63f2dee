// Reading date-time texts: ISO 8601 and the usual invariant forms.
#pragma once

#include <chrono>
#include <string_view>

namespace mill {

// The UTC time a date-time text denotes, to the whole second (a fraction is
// dropped). Read: ISO 8601 with "T" or a space, optional fraction, and "Z",
// an offset (+hh:mm, +hhmm) or no zone (taken as UTC); a bare date;
// "MM/dd/yyyy HH:mm:ss", "M/d/yyyy h:mm:ss AM" and "MM/dd/yyyy"; and
// "Wed, 23 Dec 2026 05:00:00 GMT". Surrounding white space is ignored.
// Throws std::invalid_argument for anything else.
std::chrono::sys_seconds parseDateTime(std::string_view text);

}  // namespace mill
