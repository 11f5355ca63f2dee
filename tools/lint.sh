#!/usr/bin/env bash
# The code's habits: clang-format's layout on every C++ file, clang-tidy's bug-finding checks on src/
# (against the compile commands of BUILD_DIR), ESLint on the server and its tests. Exits non-zero on a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/default}

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== clang-tidy on src/"
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet 2>/dev/null

if [ -f server/eslint.config.js ]; then
  echo "== eslint"
  (cd server && npx --no-install eslint . ../tests/server)
fi
