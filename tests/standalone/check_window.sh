#!/usr/bin/env bash
# The real app window comes back as the user left it: the editor at its opening
# size with the restored set-up's two sources counted, and a page button that
# answers a mouse click.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

count_area="96x19+600+166" # "N LOADED" on the main panel's top band
reference="$(mktemp -d)"

# The same window started with no sources is the reference for the count.
standalone_start
standalone_screenshot "$reference/empty.png"
standalone_stop

standalone_start "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"
cp "$reference/empty.png" "$SA_DIR/empty.png"
rm -rf "$reference"

size="$(xwininfo -id "$SA_WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')"
# 760 x 620 editor and the 84-pixel performance strip under it, inside a 4-pixel
# border and under the 26-pixel title bar.
[ "$size" = "768x738" ] || sa_fail "window is $size, expected 768x738"

shot="$SA_DIR/sources.png"
standalone_screenshot "$shot"
# Window gradient at the top-left corner, main panel fill inside the source list.
standalone_expect_pixel "$shot" 2 2 0E151D 6
standalone_expect_pixel "$shot" 40 120 1D2A34 24

count_diff="$(compare -metric AE "$shot[$count_area]" "$SA_DIR/empty.png[$count_area]" null: 2>&1 || true)"
[ "${count_diff%.*}" -gt 10 ] || sa_fail "the source count reads as with no sources ($count_diff pixels differ)"

# The EQ page button switches the page: the panel area changes under the click.
standalone_click 278 174
after="$SA_DIR/eq.png"
standalone_screenshot "$after"
changed="$(compare -metric AE "$shot[700x260+30+190]" "$after[700x260+30+190]" null: 2>&1 || true)"
[ "${changed%.*}" -gt 1000 ] || sa_fail "clicking the EQ button changed only $changed pixels of the panel"

echo "PASS: window restored with two sources, EQ page opens on click"
