#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. The last lines are
# CTest's summary of the main build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

# Test binaries that also run under the thread sanitizer (the multi-threaded parts).
tsan_targets=(ai_tests platform_tests platform_socketio_tests scene_ai_tests session_tests)

cmake --preset tsan >/dev/null
cmake --build --preset tsan --target "${tsan_targets[@]}"
for t in "${tsan_targets[@]}"; do
  echo "== $t under the thread sanitizer"
  TSAN_OPTIONS="halt_on_error=1" timeout 900 "$(find build/tsan/tests -type f -name "$t")" --gtest_brief=1
done

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j "$(nproc)"
