#!/usr/bin/env bash
# Installs what is needed, builds, and runs the game (options go to `mill`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
# Online play talks to it; offline play goes on without it.
bash tools/dev-server.sh || echo "online play is unavailable: the development server did not start" >&2
exec build/default/src/app/mill "$@"
