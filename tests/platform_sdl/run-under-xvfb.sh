#!/bin/sh
# Runs a command on the current X display, or on a private Xvfb server (which
# picks its own free display number) when no display is set.

# The GL and D-Bus libraries under SDL keep allocations until exit, which the
# address sanitizer would report as leaks; options given by the caller win.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
if [ -n "$DISPLAY" ]; then exec "$@"; fi

number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1600x24 -nolisten tcp 3>"$number" 2>/dev/null &
server=$!
tries=0
while [ ! -s "$number" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start" >&2
    rm -f "$number"
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(cat "$number")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -f "$number"
exit "$status"
