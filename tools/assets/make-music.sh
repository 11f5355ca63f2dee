#!/bin/sh
# Makes the menu's looping music (assets/music/menu.ogg) with sox: a plucked
# arpeggio over soft pad chords, eight bars at 90 beats per minute (21 s), so the
# loop joins without a seam.
set -eu
out=${1:-$(dirname "$0")/../../assets/music}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
beat=0.333333

# One bar (four beats of two eighth notes) of plucked notes over a pad chord.
# $1: bar number; $2: the chord's three pad notes; $3..: the eight melody notes.
bar() {
    n=$1; pad=$2; shift 2
    i=0
    for note in "$@"; do
        sox -n -r 44100 -c 1 "$tmp/n$n-$i.wav" synth 0.333333 pluck "$note" fade 0 0.333333 0.12 gain -9
        i=$((i + 1))
    done
    sox $(for j in 0 1 2 3 4 5 6 7; do printf '%s ' "$tmp/n$n-$j.wav"; done) "$tmp/lead$n.wav"
    set -- $pad
    sox -n -r 44100 -c 1 "$tmp/pad$n.wav" synth 2.666667 sine "$1" sine "$2" sine "$3" \
        remix - fade 0.3 2.666667 0.4 gain -22
    sox -m "$tmp/lead$n.wav" "$tmp/pad$n.wav" "$tmp/bar$n.wav"
}

bar 0 "C3 E3 G3"  C5 E5 G5 E5 C5 E5 G5 C6
bar 1 "A2 C3 E3"  A4 C5 E5 C5 A4 C5 E5 A5
bar 2 "F2 A2 C3"  F4 A4 C5 A4 F4 A4 C5 F5
bar 3 "G2 B2 D3"  G4 B4 D5 B4 G4 B4 D5 G5
bar 4 "C3 E3 G3"  E5 G5 C6 G5 E5 G5 C6 E6
bar 5 "A2 C3 E3"  C5 E5 A5 E5 C5 E5 A5 C6
bar 6 "F2 A2 C3"  A4 C5 F5 C5 A4 C5 F5 A5
bar 7 "G2 B2 D3"  B4 D5 G5 D5 B4 D5 F5 G5

sox $(for b in 0 1 2 3 4 5 6 7; do printf '%s ' "$tmp/bar$b.wav"; done) -c 2 "$tmp/loop.wav" \
    reverb 40 50 60 gain -n -4
sox "$tmp/loop.wav" -C 2 "$out/menu.ogg"
