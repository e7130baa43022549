#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from oskelo.svg. The PNGs are
# committed, so building needs no renderer; run this (Debian librsvg2-bin)
# after changing the drawing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "oskelo-$size.png" oskelo.svg
done
