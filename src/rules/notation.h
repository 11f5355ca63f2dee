// The usual notation of points and moves: columns a-g from the left, rows 1-7
// from the bottom, so (0,0) is "a7" and (6,6) is "g1".
#pragma once

#include <string>

#include "rules/move.h"
#include "rules/position.h"

namespace mill::rules {

// "d6" for the point (3,1).
std::string toNotation(const Position& point);
// A set "d6", a slide or jump "d6-d7", a removal appended as "xg7" (alone for a removal-only move).
std::string toNotation(const Move& move);

}  // namespace mill::rules
