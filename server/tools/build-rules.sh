#!/usr/bin/env bash
# Builds the rules addon (server/build/rules/mill_rules.node) from the game's
# rules engine; incremental, and safe to run from several processes at once.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/rules
mkdir -p "$build"
exec 9>"$build/.lock"
flock 9
[ -f "$build/CMakeCache.txt" ] || cmake -S native -B "$build" -G Ninja >/dev/null
cmake --build "$build"
