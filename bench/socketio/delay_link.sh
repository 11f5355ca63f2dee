#!/usr/bin/env bash
# A link with a fixed round-trip delay between two network namespaces of the
# benchmark's own: mill-bench-srv (10.77.0.1) and mill-bench-cli (10.77.0.2),
# joined by two tap devices, a VDE hub and a wirefilter that delays each
# direction by half the round trip. Needs root.
#   delay_link.sh up RTT_MS DIR     (DIR: an empty folder for the sockets and logs)
#   delay_link.sh down DIR
set -euo pipefail
srv=mill-bench-srv cli=mill-bench-cli wire=mill-bench-wire

down() {
  local dir=$1
  if ip netns list | grep -qw "$wire"; then
    for pid in $(ip netns pids "$wire"); do kill "$pid" 2>/dev/null || true; done
  fi
  for ns in "$srv" "$cli" "$wire"; do
    ip netns list | grep -qw "$ns" && ip netns del "$ns"
  done
  rm -rf "${dir:?}/switch"
}

up() {
  local rtt=$1 dir=$2
  for ns in "$wire" "$srv" "$cli"; do ip netns add "$ns"; done
  ip netns exec "$wire" vde_switch --daemon --hub --tap tapsrv --sock "$dir/switch" \
    </dev/null >"$dir/switch.log" 2>&1
  for _ in $(seq 50); do [ -S "$dir/switch/ctl" ] && break; sleep 0.1; done
  ip netns exec "$wire" setsid -f sh -c "sleep infinity | wirefilter -v $dir/switch:tap://tapcli -d $((rtt / 2))" \
    </dev/null >"$dir/wire.log" 2>&1
  for _ in $(seq 50); do ip -n "$wire" link show tapcli >/dev/null 2>&1 && break; sleep 0.1; done
  ip -n "$wire" link show tapcli >/dev/null || { echo "delay_link: wirefilter did not start" >&2; return 1; }
  local ns dev address
  for side in "$srv tapsrv 10.77.0.1" "$cli tapcli 10.77.0.2"; do
    read -r ns dev address <<<"$side"
    ip -n "$wire" link set "$dev" netns "$ns"
    ip -n "$ns" addr add "$address/24" dev "$dev"
    ip -n "$ns" link set "$dev" up
    ip -n "$ns" link set lo up
  done
}

case "${1:-}" in
  up) up "$2" "$3" || { down "$3"; exit 1; } ;;
  down) down "$2" ;;
  *) echo "usage: $0 up RTT_MS DIR | down DIR" >&2; exit 2 ;;
esac
