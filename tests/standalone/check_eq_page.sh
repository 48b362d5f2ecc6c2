#!/usr/bin/env bash
# The EQ page of the real app window: restored from its saved settings, it shows the
# graph with the three default band nodes on the flat response curve, and dragging a
# node with the mouse moves the node and the curve.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# The green channel (0..255) at its brightest along a column strip WIDTHxHEIGHT+X+Y.
brightest_green() {
    convert "$1" -crop "$2" +repage -channel G -separate -format '%[fx:int(255*maxima)]' info:-
}

standalone_start "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"

standalone_click 278 174 # the EQ page button
before="$SA_DIR/eq.png"
standalone_screenshot "$before"

# Graph panel fill beside the gain labels and below the frequency labels.
standalone_expect_pixel "$before" 50 390 0A131B 4
standalone_expect_pixel "$before" 300 441 0A131B 4

# Default nodes at 120 Hz, 1 kHz and 8 kHz on the 0 dB line (y 323): the core of each,
# 6 pixels left of its centre, in the band's colour.
standalone_expect_pixel "$before" 204 323 52A7FF 16
standalone_expect_pixel "$before" 402 323 53CFE0 16
standalone_expect_pixel "$before" 597 323 FFB75C 16

# The flat curve runs along the 0 dB row between the nodes.
green="$(brightest_green "$before" 1x3+470+322)"
[ "$green" -gt 170 ] || sa_fail "no flat response curve on the 0 dB line (green $green)"

# Drag band 2 from 1 kHz / 0 dB to x 500, y 270: about 2.65 kHz and +10 dB.
standalone_drag 409 323 500 270 12
after="$SA_DIR/dragged.png"
standalone_screenshot "$after"

# The node went with the mouse: its core is now at (494, 270) and no longer at 1 kHz.
standalone_expect_pixel "$after" 494 270 53CFE0 16
if sa_colour_near "$(standalone_pixel "$after" 402 323)" 53CFE0 40; then
    sa_fail "the node still sits at 1 kHz after the drag"
fi

# The curve rose with it: off the 0 dB row at x 460 (about 1.9 kHz), bright higher up.
green="$(brightest_green "$after" 1x3+460+322)"
[ "$green" -lt 150 ] || sa_fail "the curve still runs along 0 dB at x 460 (green $green)"
green="$(brightest_green "$after" 1x60+460+250)"
[ "$green" -gt 170 ] || sa_fail "no raised curve above x 460 (green $green)"

echo "PASS: EQ page shows the three default nodes; dragging band 2 moved it and the curve"
