#!/usr/bin/env bash
# The fault runs in full: two of our games play the scripted match through
# the server while a fault strikes at a moment drawn from the run's seed
# (tests/online/fault_runs_test.cpp), one run at a time under nice, and a
# table of what went wrong per kind of fault. The node and worker runs use
# PostgreSQL, Redis (started by tools/services.sh) and HAProxy.
#
#   bash bench/online/fault-runs.sh [BUILD_DIR]      (default build/default)
#
# Then the same with the official client as the second device (no game
# killed there). RUNS narrows or widens the counts ("KIND=N official:KIND=N
# ..."), SEED is the first seed of every kind (1). A failing run is replayed
# with its seed:
#   MILL_FAULT_SEED=7 build/default/tests/online/online_tests \
#     --gtest_filter='*FaultRun.Run/NodeKilled' --gtest_also_run_disabled_tests
# (*FaultRun.AgainstTheOfficialClient/NodeKilled for the official client)
# (under tools/services.sh for NodeKilled and WorkerKilled). Each run's output
# and the JSON lines of findings stay in the folder printed at the start.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${SORVO_DATABASE_URL:-}" ]; then
  exec bash "$root/tools/services.sh" bash "$0" "$@"
fi
tests=$(cd "${1:-$root/build/default}" && pwd)/tests/online/online_tests
[ -x "$tests" ] || { echo "no $tests: build the target online_tests" >&2; exit 2; }
kinds="ServerRestartedAtOnce=7 ServerRestartedAfter1s=7 ServerRestartedAfter60s=6 NodeKilled=10 WorkerKilled=5"
runs=${RUNS:-"$kinds GameKilled=10 $(printf 'official:%s ' $kinds)"}
first=${SEED:-1}
out=$(mktemp -d /tmp/fault-runs.XXXXXX)
report=$out/findings.jsonl
: >"$report"
echo "fault runs: output in $out" >&2

for entry in $runs; do
  kind=${entry%=*}
  count=${entry#*=}
  test=Run
  if [ "${kind#official:}" != "$kind" ]; then
    kind=${kind#official:}
    test=AgainstTheOfficialClient
  fi
  for seed in $(seq "$first" $((first + count - 1))); do
    log=$out/$test-$kind-$seed.log
    before=$(wc -l <"$report")
    if MILL_FAULT_SEED=$seed MILL_FAULT_REPORT=$report MILL_FAULT_LOGS=${log%.log} nice "$tests" --gtest_also_run_disabled_tests \
        --gtest_filter="*FaultRun.$test/$kind" >"$log" 2>&1; then
      echo "$test $kind seed $seed: passed" >&2
    else
      echo "$test $kind seed $seed: FAILED (see $log)" >&2
    fi
    # A run that ended without its findings (a crash) counts as frozen.
    [ "$(wc -l <"$report")" -gt "$before" ] ||
      printf '{"fault":"%s","device":"%s","seed":%s,"noReport":true}\n' "$kind" \
        "$([ $test = Run ] && echo game || echo official client)" "$seed" >>"$report"
  done
done

node - "$report" <<'JS'
const fs = require('node:fs');
const runs = fs.readFileSync(process.argv[2], 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));
const kindOf = (r) => `${r.fault}${r.device === 'game' ? '' : ` (${r.device})`}`;
const kinds = [...new Set(runs.map(kindOf))];
const count = (rs, f) => rs.filter(f).length;
const sum = (rs, k) => rs.reduce((s, r) => s + (r[k] ?? 0), 0);
console.log('| Fault | Runs | Not played out | Unequal boards | Frozen | Not one result | Paid twice | Not paid once | Counts wrong | Relays lost | Relays doubled | Relays out of order | Devices\' relays differ | Winner red / blue |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|');
for (const kind of [...kinds, 'all']) {
  const rs = kind === 'all' ? runs : runs.filter((r) => kindOf(r) === kind);
  const done = rs.filter((r) => !r.frozen && !r.noReport);
  console.log(`| ${kind} | ${rs.length} | ${count(done, (r) => !r.playedOut)} | ${count(done, (r) => !r.boardsEqual)} | ${rs.length - done.length} | ` +
    `${count(done, (r) => !r.oneResult)} | ${count(done, (r) => r.paidTwice)} | ${count(done, (r) => !r.paidOnce)} | ` +
    `${count(done, (r) => !r.countsRight)} | ${sum(done, 'relaysLost')} | ${sum(done, 'relaysDuplicated')} | ` +
    `${count(done, (r) => !r.relaysInOrder)} | ${count(done, (r) => !r.relaysEqual)} | ` +
    `${count(done, (r) => r.winner === 'red')} / ${count(done, (r) => r.winner === 'blue')} |`);
}
JS
