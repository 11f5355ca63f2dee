#!/usr/bin/env bash
# Makes the game scene's five sounds with sox: assets/sounds/*.wav (mono,
# 22.05 kHz, 16 bit). Run from anywhere; the output is committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/assets/sounds"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fmt=(-r 22050 -c 1 -b 16)
# -R: the same noise on every run, so the files are reproducible.
sox() { command sox -R "$@"; }

# A wooden clack: a short knock of low tones over a tick of noise.
sox -n "${fmt[@]}" "$tmp/knock.wav" synth 0.14 sine 190 sine 320 fade q 0.002 0.14 0.12
sox -n "${fmt[@]}" "$tmp/tick.wav" synth 0.03 pinknoise fade q 0.001 0.03 0.025 highpass 1500
sox -m -v 0.9 "$tmp/knock.wav" -v 0.5 "$tmp/tick.wav" "${fmt[@]}" "$out/dice_move.wav" gain -n -3

# A stone sliding over wood: soft filtered noise that swells and fades.
sox -n "${fmt[@]}" "$out/stone_slide.wav" synth 0.32 brownnoise lowpass 900 highpass 120 \
    fade h 0.08 0.32 0.18 tremolo 22 30 gain -n -6

# A mill: a bright three-note chime.
for n in 0 1 2; do
    f=(784 988 1175)
    sox -n "${fmt[@]}" "$tmp/chime$n.wav" synth 0.5 pluck "${f[$n]}" fade q 0.003 0.5 0.45 pad "0.$((n * 9))"
done
sox -m "$tmp/chime0.wav" "$tmp/chime1.wav" "$tmp/chime2.wav" "${fmt[@]}" "$out/mill_formed.wav" gain -6 \
    reverb 30 fade t 0 1.0 0.3 gain -n -3

# A removal: a falling pop.
sox -n "${fmt[@]}" "$out/dice_remove.wav" synth 0.24 triangle 660-170 fade q 0.004 0.24 0.18 \
    lowpass 2500 gain -n -7

# Victory: a rising fanfare ending on a held chord.
notes=(523 659 784)
for n in 0 1 2; do
    sox -n "${fmt[@]}" "$tmp/v$n.wav" synth 0.16 triangle "${notes[$n]}" fade q 0.005 0.16 0.06
done
sox -n "${fmt[@]}" "$tmp/chord.wav" synth 0.9 triangle 523 triangle 659 triangle 1047 fade q 0.01 0.9 0.6
sox "$tmp/v0.wav" "$tmp/v1.wav" "$tmp/v2.wav" "$tmp/chord.wav" "${fmt[@]}" "$out/victory.wav" gain -6 \
    reverb 40 gain -n -3

ls -l "$out"
