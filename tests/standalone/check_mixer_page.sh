#!/usr/bin/env bash
# The mixer page of the real app window, restored with two sources: the master
# strip beside the mixer viewport, one strip per source in its source colour, the
# live monitor after them, dark meters while nothing plays, and a master fader
# that follows a mouse drag.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

standalone_start "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"

sources="$SA_DIR/sources.png"
standalone_screenshot "$sources"

# At 760 x 620 the content column starts at x 30: the MIXER button is at (324, 161),
# 86 x 27; the master strip at (43, 206), 136 x 239; the mixer viewport at (185, 206),
# whose strips start 8 pixels in and 2 down, 134 apart, 126 x 232, with the monitor
# (248 wide) after the second strip.
standalone_click 367 174
mixer="$SA_DIR/mixer.png"
standalone_screenshot "$mixer"

# Colour bars, 13 pixels below each strip's top: master in the accent colour, the two
# sources in the first two source colours, the monitor's in the accent again.
standalone_expect_pixel "$mixer" 110 220 53CFE0 10
standalone_expect_pixel "$mixer" 256 222 4691FF 10
standalone_expect_pixel "$mixer" 390 222 46E196 10
standalone_expect_pixel "$mixer" 580 222 53CFE0 10

# The same places on the sources page show none of it.
for point in "110 220" "256 222" "390 222" "580 222"; do
    set -- $point
    before="$(standalone_pixel "$sources" "$1" "$2")"
    ! sa_colour_near "$before" "$(standalone_pixel "$mixer" "$1" "$2")" 30 ||
        sa_fail "pixel ($1, $2) was already #$before on the sources page"
done

# No third source strip: the gap between the second strip and the monitor is empty.
gap="$(standalone_pixel "$mixer" 457 222)"
! sa_colour_near "$gap" 53CFE0 40 || sa_fail "something in the accent colour at the gap (#$gap)"

# Bottom meter segment of the master (x 162) and of source 1 (x 302): unlit while silent.
standalone_expect_pixel "$mixer" 162 363 273B44 10
standalone_expect_pixel "$mixer" 302 358 273B44 10

# Monitor well (dark) and its "IDLE" footer: something light is drawn where the text goes.
standalone_expect_pixel "$mixer" 560 300 07131A 10
idle_ink="$(convert "$mixer" -crop 60x20+475+404 +repage -threshold 60% -format '%[fx:mean*w*h]' info:)"
[ "${idle_ink%.*}" -gt 10 ] || sa_fail "no text where the monitor names the playing source"

# Dragging the master fader's cap down lowers the master volume: the value box text and
# the cap move.
standalone_drag 119 306 119 346
dragged="$SA_DIR/dragged.png"
standalone_screenshot "$dragged"
box_diff="$(compare -metric AE "$mixer[94x27+72+374]" "$dragged[94x27+72+374]" null: 2>&1 || true)"
[ "${box_diff%.*}" -gt 20 ] || sa_fail "the master value box did not change after the drag ($box_diff pixels)"
fader_diff="$(compare -metric AE "$mixer[94x91+72+283]" "$dragged[94x91+72+283]" null: 2>&1 || true)"
[ "${fader_diff%.*}" -gt 200 ] || sa_fail "the master fader cap did not move ($fader_diff pixels)"
# The window's own MASTER card reads the parameter, so it changes only if the drag
# reached the master volume parameter.
card_diff="$(compare -metric AE "$mixer[200x40+52+522]" "$dragged[200x40+52+522]" null: 2>&1 || true)"
[ "${card_diff%.*}" -gt 20 ] || sa_fail "the master volume parameter did not follow the fader ($card_diff pixels)"

echo "PASS: mixer page shows the master strip, two source strips and the monitor; the master fader drags"
