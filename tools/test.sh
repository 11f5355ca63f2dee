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

# Test binaries that also run under the address and undefined-behaviour
# sanitizers (leaks included): the multi-threaded parts and the online ones
# (the client library, HTTP, matches and links against the development server).
asan_targets=("${tsan_targets[@]}" backend_tests platform_net_tests online_tests social_tests)

cmake --preset asan >/dev/null
cmake --build --preset asan --target "${asan_targets[@]}"
for t in "${asan_targets[@]}"; do
  echo "== $t under the address sanitizer"
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    timeout 900 "$(find build/asan/tests -type f -name "$t")" --gtest_brief=1
done

cmake --preset default >/dev/null
cmake --build --preset default
# The C++ layout and clang-tidy's checks (ESLint on the server is one of CTest's tests).
bash tools/lint.sh build/default
ctest --preset default -j "$(nproc)"
