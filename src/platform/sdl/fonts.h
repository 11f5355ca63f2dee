// Finds font files through fontconfig.
#pragma once

#include <string>

namespace mill::sdl {

// Path of the file fontconfig picks for `family` (regular or bold); empty when
// fontconfig knows no font file at all.
std::string findFont(const std::string& family, bool bold);

}  // namespace mill::sdl
