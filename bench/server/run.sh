#!/usr/bin/env bash
# The load table: 1000, 5000 and 10000 clients, connecting in a burst and in a
# 20 s ramp, against one node and against four (PostgreSQL and Redis started
# by tools/services.sh). One JSON line per run. NODES, CLIENTS and RELAY_S
# narrow it, e.g. NODES=4 CLIENTS=10000.
set -euo pipefail
cd "$(dirname "$0")/../.."
ulimit -n "$(ulimit -Hn)"
relay_s=${RELAY_S:-60}
for nodes in ${NODES:-4 1}; do
  for clients in ${CLIENTS:-10000 5000 1000}; do
    for connect in burst ramp; do
      bash tools/services.sh node bench/server/load.js --clients "$clients" --nodes "$nodes" \
        --connect "$connect" --relay-s "$relay_s" --loaders 8 || echo "{\"clients\":$clients,\"nodes\":$nodes,\"connect\":\"$connect\",\"failed\":true}"
    done
  done
done
