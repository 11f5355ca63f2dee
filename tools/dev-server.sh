#!/usr/bin/env bash
# Starts the development server on loopback unless one already answers there.
# Its data and log live in the user's data folder, beside the game's.
#   dev-server.sh [PID_FILE]   PID_FILE receives the process id of a server
#                              this call started (it stays empty otherwise)
set -euo pipefail
cd "$(dirname "$0")/.."

pid_file="${1:-}"
[ -z "$pid_file" ] || : >"$pid_file"
url="https://127.0.0.1:3000/gettime"
if curl -s --max-time 2 --cacert server/tls/cert.pem "$url" >/dev/null; then
  echo "development server already running on https://127.0.0.1:3000 (left running)"
  exit 0
fi

data="${XDG_DATA_HOME:-$HOME/.local/share}/mill/server"
mkdir -p "$data"
log="$data/server.log"
nohup node server/src/main.js --host 127.0.0.1 --port 3000 --data-dir "$data" \
  --identity-key-file server/tls/identity.key >>"$log" 2>&1 &
server=$!
[ -z "$pid_file" ] || echo "$server" >"$pid_file"

for _ in $(seq 50); do
  if curl -s --max-time 1 --cacert server/tls/cert.pem "$url" >/dev/null; then
    echo "development server started on https://127.0.0.1:3000 (log: $log)"
    exit 0
  fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.2
done
echo "development server did not start; see $log" >&2
exit 1
