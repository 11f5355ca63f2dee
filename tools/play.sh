#!/usr/bin/env bash
# Installs what is needed, builds the game, and runs it (options go to `mill`).
# A development server started here is stopped when the game ends; one that
# was already running is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
build_log=build/play-build.log
mkdir -p build
# Ninja's "[n/N]" lines as the build's progress: one line rewritten on a
# terminal, otherwise a line at every tenth of the build.
show_progress() {
  local line done total tenth last=-1
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    done=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    if [ -t 1 ]; then
      printf '\r  built %s of %s steps' "$done" "$total"
    else
      tenth=$((done * 10 / total))
      if [ "$tenth" -ne "$last" ]; then
        echo "  built $done of $total steps"
        last=$tenth
      fi
    fi
  done
  if [ -t 1 ]; then echo; fi
}

echo "building the game (log: $build_log)"
if ! { cmake --preset default && cmake --build --preset default --target mill; } 2>&1 | tee "$build_log" | show_progress; then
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
