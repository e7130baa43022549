#!/usr/bin/env bash
# Makes the four cue sounds that ship beside the programs, with sox:
#
#   done.wav     a soft rising two-note chime (E5, then A5 a fourth above)
#   buzzer.wav   a short gentle alert: two soft pulses on G4
#   freeman.wav  a friendly three-note greeting rising G4, C5, E5
#   denied.wav   a low descending tone, B3 falling to G3
#
#   bash data/make-sounds.sh           rewrite the wave files beside this script
#   bash data/make-sounds.sh --check   make them in a temporary folder and
#                                      compare with the committed ones
#
# All are 16-bit PCM, mono, 22050 Hz, under a second, so that the program's
# cues stay short (the wrong-password sound is played to its end before the
# program quits) and the files stay a few tens of kilobytes.
#
# The output is the same bytes on every run: sox runs with -R (fixed seeds)
# and -D (no dither, so no noise is added when the mix is cut to 16 bits),
# and nothing here depends on time or randomness. The committed files were
# made with SoX 14.4.2; another version may round differently, so --check is
# the test after an upgrade.
set -euo pipefail
export LC_ALL=C  # decimal points in the numbers handed to sox

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rate=22050

command -v sox >/dev/null || { echo "make-sounds: sox is needed (Debian package sox)" >&2; exit 1; }
version=$(sox --version | sed -n 's/.*SoX v\([0-9.]*\).*/\1/p')
[ "$version" = 14.4.2 ] || echo "make-sounds: SoX $version, the files were made with 14.4.2; compare with --check" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/oskelo-sounds-XXXXXX")
trap 'rm -rf "$work"' EXIT

# tone FILE START LENGTH WAVE PITCH OVERTONE ATTACK DECAY_SHAPE
# One note: the fundamental and, much softer, its octave for a little
# brightness, with a short attack and a fade over the whole rest of the note
# so it rings out instead of stopping. PITCH is in semitones from A4 (440 Hz),
# as sox's "%" notation counts; START is silence before the note, so that
# notes can be mixed at their places.
tone() {
  local file=$1 start=$2 length=$3 wave=$4 pitch=$5 overtone=$6 attack=$7 shape=$8
  sox -R -D -r $rate -c 2 -n -t sox -c 1 "$file" \
    synth "$length" "$wave" "%$pitch" sine "%$((pitch + 12))" \
    remix "1v0.8,2v$overtone" \
    fade "$shape" "$attack" "$length" "$(awk -v l="$length" -v a="$attack" 'BEGIN { printf "%.3f", l - a }')" \
    pad "$start" 0
}

# mix OUT NOTE... : the notes laid over each other, lightly low-passed so that
# no edge sounds harsh on small speakers, peaks at -6 dBFS so the cues sit
# well below full scale and at one loudness.
mix() {
  local out=$1; shift
  local inputs=("$@")
  if [ ${#inputs[@]} -gt 1 ]; then
    sox -R -D -m "${inputs[@]}" -b 16 -c 1 -r $rate -e signed-integer "$out" lowpass 4000 gain -n -6
  else
    sox -R -D "${inputs[0]}" -b 16 -c 1 -r $rate -e signed-integer "$out" lowpass 4000 gain -n -6
  fi
}

make_sounds() {
  local out=$1 w=$work

  # done: E5 and, overlapping as a chime does, A5. Pure sines, logarithmic
  # decay: a bell-like ring.
  tone "$w/done1.sox" 0    0.45 sine 7  0.15 0.008 l
  tone "$w/done2.sox" 0.14 0.52 sine 12 0.15 0.008 l
  mix "$out/done.wav" "$w/done1.sox" "$w/done2.sox"

  # buzzer: two short rounded pulses of a triangle wave, a gentle "bip-bip"
  # rather than a harsh buzz; quarter-sine fades keep the edges soft.
  tone "$w/buzz1.sox" 0    0.11 triangle -2 0.2 0.012 q
  tone "$w/buzz2.sox" 0.17 0.11 triangle -2 0.2 0.012 q
  mix "$out/buzzer.wav" "$w/buzz1.sox" "$w/buzz2.sox"

  # freeman: a major arpeggio going up, the last note held a little longer,
  # warmer than the chime with a stronger octave.
  tone "$w/free1.sox" 0    0.30 sine -2 0.3 0.008 h
  tone "$w/free2.sox" 0.16 0.30 sine 3  0.3 0.008 h
  tone "$w/free3.sox" 0.32 0.50 sine 7  0.3 0.008 h
  mix "$out/freeman.wav" "$w/free1.sox" "$w/free2.sox" "$w/free3.sox"

  # denied: a low triangle tone that steps down a major third and fades,
  # clearly "no" without being alarming.
  tone "$w/deny1.sox" 0    0.24 triangle -10 0.15 0.01 t
  tone "$w/deny2.sox" 0.20 0.42 triangle -14 0.15 0.01 t
  mix "$out/denied.wav" "$w/deny1.sox" "$w/deny2.sox"
}

# Each file must be what the program plays without conversion and short;
# a change of sox that broke either is caught here, not by a listener.
check_sounds() {
  local dir=$1 f
  for f in done buzzer freeman denied; do
    local file=$dir/$f.wav
    [ "$(soxi -r "$file")" = $rate ] || { echo "make-sounds: $f.wav: rate is not $rate" >&2; exit 1; }
    [ "$(soxi -c "$file")" = 1 ] || { echo "make-sounds: $f.wav: not mono" >&2; exit 1; }
    [ "$(soxi -b "$file")" = 16 ] || { echo "make-sounds: $f.wav: not 16-bit" >&2; exit 1; }
    [ "$(soxi -e "$file")" = "Signed Integer PCM" ] || { echo "make-sounds: $f.wav: not PCM" >&2; exit 1; }
    local seconds
    seconds=$(soxi -D "$file")
    awk -v s="$seconds" 'BEGIN { exit !(s > 0.2 && s < 1.0) }' ||
      { echo "make-sounds: $f.wav lasts $seconds s" >&2; exit 1; }
    echo "$f.wav: $seconds s, $(stat -c %s "$file") bytes"
  done
}

case "${1:-}" in
  "")
    make_sounds "$here"
    check_sounds "$here"
    ;;
  --check)
    mkdir "$work/out"
    make_sounds "$work/out"
    check_sounds "$work/out"
    for f in done buzzer freeman denied; do
      cmp -s "$work/out/$f.wav" "$here/$f.wav" ||
        { echo "make-sounds: $f.wav differs from what this script makes; run bash $here/make-sounds.sh" >&2; exit 1; }
    done
    echo "the wave files are up to date"
    ;;
  *)
    echo "usage: bash make-sounds.sh [--check]" >&2
    exit 1
    ;;
esac
