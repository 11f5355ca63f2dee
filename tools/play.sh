#!/usr/bin/env bash
# Installs what is needed, builds, and runs the game (options go to `mill`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
bash tools/dev-server.sh  # online play talks to it
exec build/default/src/app/mill "$@"
