#!/usr/bin/env bash
# The C++ code's habits: clang-format's layout on every C++ file and clang-tidy's bug-finding checks on src/
# (against the compile commands of BUILD_DIR, default build/default). Exits non-zero on a finding.
# ESLint on the server and its tests is a CTest test (server_lint).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/default}

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== clang-tidy on src/"
# Findings go to stdout; of stderr only clang-tidy's count of the system headers' warnings is left out.
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build_dir" --quiet \
  2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)

