#!/usr/bin/env bash
# The sources page of the real app window, restored from saved settings that list two
# sources: two painted rows stand where the layout puts them (the first at the top of
# the list, the second 112 pixels below it), and the first row's START marker follows
# a mouse drag and stays where the processor keeps it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Row geometry at the opening size (760 x 620): the list viewport starts at (40, 202),
# rows are 666 wide, 100 high and 12 apart from y 4; a row's waveform strip spans
# x 42 .. 626 and y 32 .. 74 of the row.
row0_y=206
row1_y=318
strip_x0=$((40 + 42))
strip_x1=$((40 + 42 + 584))

# Prints the first x in [x0, x1) on line y whose colour is within TOLERANCE of RRGGBB,
# or nothing.
find_colour_x() {
    local png=$1 y=$2 x0=$3 x1=$4 colour=$5 tolerance=${6:-14} x pixel
    while read -r x pixel; do
        if sa_colour_near "$pixel" "$colour" "$tolerance"; then
            echo $((x0 + x))
            return 0
        fi
    done < <(convert "$png" -crop "$((x1 - x0))x1+${x0}+${y}" +repage -depth 8 txt:- |
        sed -n 's/^\([0-9]*\),0:.*#\([0-9A-Fa-f]\{6\}\).*/\1 \2/p')
}

standalone_start "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"
shot="$SA_DIR/rows.png"
standalone_screenshot "$shot"

# Colour strips (3 pixels at the rows' left edge): source colours blue and green at
# alpha 0xd9 over the row background.
standalone_expect_pixel "$shot" 41 $((row0_y + 10)) 3F80DF 10
standalone_expect_pixel "$shot" 41 $((row1_y + 10)) 3FC486 10
# The row background left of the strip, and the separator on the first row's last line.
standalone_expect_pixel "$shot" 60 $((row0_y + 90)) 1A232C 6
standalone_expect_pixel "$shot" 300 $((row0_y + 99)) 32353E 6
# Between the rows the main panel shows through.
if sa_colour_near "$(standalone_pixel "$shot" 300 $((row0_y + 105)))" 1A232C 3; then
    sa_fail "no gap between the rows"
fi
# The second row's waveform well (dark) at its strip's left end, 34 pixels down.
standalone_expect_pixel "$shot" $((strip_x1 - 3)) $((row1_y + 34)) 13172A 14

# START and STOP markers of the first row in the source colour brightened by 0.45.
marker=7FB3FF
start_x="$(find_colour_x "$shot" $((row0_y + 50)) "$strip_x0" $((strip_x1 - 20)) "$marker")"
[ -n "$start_x" ] || sa_fail "no START marker on the first row"
stop_x="$(find_colour_x "$shot" $((row0_y + 50)) $((strip_x1 - 4)) $((strip_x1 + 3)) "$marker")"
[ -n "$stop_x" ] || sa_fail "no STOP marker at the right end of the first row's strip"
echo "START marker at x $start_x, STOP at x $stop_x"

# Drag START by its inward tick to the middle of the strip (snapped to the beat grid).
target=$(((strip_x0 + strip_x1) / 2))
standalone_drag $((start_x + 7)) $((row0_y + 50)) "$target" $((row0_y + 50)) 12
sleep 1 # a few timer ticks: the row re-reads the region from the processor
after="$SA_DIR/dragged.png"
standalone_screenshot "$after"

moved_x="$(find_colour_x "$after" $((row0_y + 50)) "$strip_x0" $((strip_x1 - 20)) "$marker")"
[ -n "$moved_x" ] || sa_fail "no START marker after the drag"
echo "START marker after the drag at x $moved_x (target $target)"
[ "$moved_x" -gt $((target - 40)) ] && [ "$moved_x" -lt $((target + 40)) ] ||
    sa_fail "START marker at x $moved_x after dragging it to $target"

# Left of the new START the strip is shaded (darker than the tinted region right of it).
left="$(standalone_pixel "$after" $((moved_x - 30)) $((row0_y + 34)))"
right="$(standalone_pixel "$after" $((moved_x + 30)) $((row0_y + 34)))"
[ $((16#${left:4:2})) -lt $((16#${right:4:2})) ] ||
    sa_fail "the strip left of START (#$left) is not darker than the region (#$right)"

echo "PASS: two rows painted in place; the START marker followed the mouse"
