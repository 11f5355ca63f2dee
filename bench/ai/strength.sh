#!/usr/bin/env bash
# The Master level's strength: GAMES matches against OPPONENT (a level such as
# HARDEST, or DEPTH9 for the plain search nine plies deep), half with Master
# white, from openings of OPENINGS random plies (seed = match number), run in
# JOBS parallel processes under nice. Prints Master's score.
#   bench/ai/strength.sh OPPONENT [GAMES] [JOBS] [OPENINGS]
# Needs build/default/tools/selfplay/mill-selfplay; the endgame table is made
# in the cache folder on first use (run mill-endgame first to time it apart).
set -euo pipefail
opponent=${1:?opponent level, e.g. HARDEST or DEPTH9}
games=${2:-100}
jobs=${3:-6}
openings=${4:-4}
here=$(cd "$(dirname "$0")/../.." && pwd)
selfplay=$here/build/default/tools/selfplay/mill-selfplay
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

play() {  # match number
    local n=$1 white=MASTER black=$opponent
    if (( n % 2 == 1 )); then white=$opponent black=MASTER; fi
    nice "$selfplay" --white "$white" --black "$black" --seed "$n" --openings "$openings" | tail -1 |
        sed "s/^/$n $white $black /" > "$out/$n"
}
export -f play
export selfplay opponent openings out
seq 1 "$games" | xargs -P "$jobs" -I{} bash -c 'play {}'

cat "$out"/* | sort -n > "$out/all"
awk '
    { master_white = ($2 == "MASTER") }
    / white wins / { w++; if (master_white) p += 1 }
    / black wins / { b++; if (!master_white) p += 1 }
    / draw /       { d++; p += 0.5 }
    END { printf "Master against %s: %.1f of %d points (%.1f %%); white wins %d, black wins %d, draws %d\n",
                 ENVIRON["opponent"], p, NR, 100 * p / NR, w, b, d }' "$out/all"
