#!/usr/bin/env bash
# Installs what is needed, builds the game, and runs it (options go to `mill`).
# A development server started here is stopped when the game ends; one that
# was already running is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build_log=build/play-build.log
mkdir -p build
echo "building the game (log: $build_log)"
if ! { cmake --preset default && cmake --build --preset default --target mill; } >"$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  echo "the game did not build; the whole log is in $build_log" >&2
  exit 1
fi

# Online play talks to it; offline play goes on without it.
pid_file=$(mktemp)
bash tools/dev-server.sh "$pid_file" || echo "online play is unavailable: the development server did not start" >&2
server=$(cat "$pid_file")
rm -f "$pid_file"

stop_server() {
  # Only the process started above, and only while it still is that server.
  if [ -n "$server" ] && grep -qa "server/src/main.js" "/proc/$server/cmdline" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    echo "development server stopped"
  fi
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
build/default/src/app/mill "$@"
