#!/usr/bin/env bash
# The load table: 1000, 5000 and 10000 clients, connecting in a burst and in a
# 20 s ramp, against one node and against four (PostgreSQL and Redis started
# by tools/services.sh), with TLS ended in HAProxy (server/deploy/haproxy.cfg)
# and on the nodes. One JSON line per run. TLS, NODES, CLIENTS, CONNECT and
# RELAY_S narrow it, e.g. TLS=haproxy NODES=4 CLIENTS=10000.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Every client holds a WebSocket and, for a moment, an HTTP connection: raise
# the descriptor limit as far as allowed (load.js starts as many HAProxy
# processes as this limit asks for).
ulimit -n "$(ulimit -Hn)"
relay_s=${RELAY_S:-15}
for tls in ${TLS:-haproxy node}; do
  for nodes in ${NODES:-4 1}; do
    for clients in ${CLIENTS:-10000 5000 1000}; do
      for connect in ${CONNECT:-burst ramp}; do
        bash tools/services.sh node bench/server/load.js --clients "$clients" --nodes "$nodes" --tls "$tls" \
          --connect "$connect" --relay-s "$relay_s" --loaders 8 ||
          echo "{\"clients\":$clients,\"nodes\":$nodes,\"tls\":\"$tls\",\"connect\":\"$connect\",\"failed\":true}"
      done
    done
  done
done
