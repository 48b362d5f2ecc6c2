#!/usr/bin/env bash
# The Standalone app's performance strip under the editor, driven from outside:
# the mouse and the computer keyboard hold notes on its keyboard, its PLAY button
# and the Space key start and stop the transport, and its tempo persists in the
# app's own settings file next to the plug-in's set-up, across a restart.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

strip_y=620                  # the strip starts where the 760 x 620 editor ends
full_size="760x704"          # editor and strip
key_y=$((strip_y + 70))      # low on the keys, below the black ones
middle_c_x=432               # the white key of note 60, the computer key A
d_x=448                      # the next white key (note 62)
accent="53CFE0"              # a held key is drawn in the accent colour
button_area="84x30+8+628"    # PLAY / STOP
tempo_area="180x30+8+666"    # the tempo bar

standalone_start "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"
settings="$SA_DIR/home/.config/Slivver.settings"
state_before="$(grep -o 'filterState[^>]*' "$settings" | head -c 200)"

shot() { standalone_screenshot "$SA_DIR/$1.png" "$full_size"; }
differs() { # image image area minimum-pixels
    local n
    n="$(compare -metric AE "$SA_DIR/$1.png[$3]" "$SA_DIR/$2.png[$3]" null: 2>&1 || true)"
    [ "${n%.*}" -ge "$4" ]
}

shot start
# The editor stays where a host puts it; the strip's own fill and its divider follow.
standalone_expect_pixel "$SA_DIR/start.png" 2 2 0E151D 6
standalone_expect_pixel "$SA_DIR/start.png" 150 $((strip_y + 40)) 10171D 4
standalone_expect_pixel "$SA_DIR/start.png" 300 "$strip_y" 2C3A46 4
standalone_expect_pixel "$SA_DIR/start.png" "$middle_c_x" "$key_y" FFFFFF 4

# A mouse press holds the key under it until released.
xdotool mousemove --sync "$(sa_screen_x "$d_x")" "$(sa_screen_y "$key_y")" mousedown 1
sleep 0.5
shot mouse_held
xdotool mouseup 1
# Away from the keys, which light up a little under the pointer.
xdotool mousemove --sync "$(sa_screen_x 380)" "$(sa_screen_y 300)"
sleep 0.5
shot mouse_released
standalone_expect_pixel "$SA_DIR/mouse_held.png" "$d_x" "$key_y" "$accent" 8
standalone_expect_pixel "$SA_DIR/mouse_released.png" "$d_x" "$key_y" FFFFFF 8

# The computer keyboard plays too: A is middle C.
xdotool keydown a
sleep 0.5
shot key_held
xdotool keyup a
sleep 0.5
shot key_released
standalone_expect_pixel "$SA_DIR/key_held.png" "$middle_c_x" "$key_y" "$accent" 8
standalone_expect_pixel "$SA_DIR/key_released.png" "$middle_c_x" "$key_y" FFFFFF 8

# PLAY starts the transport (the button then reads STOP); Space stops it again.
standalone_click 50 $((strip_y + 23))
shot playing
differs start playing "$button_area" 40 || sa_fail "the PLAY button did not change when clicked"
xdotool key space
sleep 0.5
shot stopped
differs playing stopped "$button_area" 40 || sa_fail "Space did not stop the transport"

# A new tempo: drag on the tempo bar. The app's settings keep it (they are written
# a few seconds after a change), beside the plug-in's set-up, which stays.
standalone_drag 60 $((strip_y + 60)) 140 $((strip_y + 60))
shot new_tempo
differs stopped new_tempo "$tempo_area" 40 || sa_fail "dragging the tempo bar changed nothing"
for _ in $(seq 100); do
    grep -q 'name="standaloneTempo"' "$settings" && break
    sleep 0.1
done
tempo="$(grep -o 'name="standaloneTempo" val="[^"]*"' "$settings" | sed 's/.*val="//; s/"//')"
[ -n "$tempo" ] || sa_fail "the tempo was not saved in $settings"
[ "$tempo" != "120.0" ] && [ "$tempo" != "120" ] || sa_fail "the saved tempo is still $tempo"
[ "$(grep -o 'filterState[^>]*' "$settings" | head -c 200)" = "$state_before" ] ||
    sa_fail "the plug-in's saved set-up (filterState) changed"

# Started again with those settings, the strip shows the same tempo.
kill "$SA_APP_PID"
wait "$SA_APP_PID" 2>/dev/null || true
HOME="$SA_DIR/home" "$SLIVVER_STANDALONE_APP" >"$SA_DIR/app2.log" 2>&1 &
SA_APP_PID=$!
SA_WINDOW=""
for _ in $(seq 150); do
    SA_WINDOW="$(xwininfo -root -tree 2>/dev/null | awk '/"Slivver"/ { print $1; exit }')"
    [ -n "$SA_WINDOW" ] && break
    sleep 0.1
done
[ -n "$SA_WINDOW" ] || sa_fail "the app did not come back"
sleep "${SA_SETTLE_SECONDS:-3}"
standalone_find_editor
shot restarted
differs new_tempo restarted "$tempo_area" 1 && sa_fail "after a restart the tempo bar differs from the saved tempo"

# Resizing the editor by its corner takes the strip along: still right under the
# editor, at its width, and the window fits both.
standalone_drag 754 614 854 714
size="$(xwininfo -id "$SA_WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')"
[ "$size" = "868x838" ] || sa_fail "after resizing the editor to 860 x 720 the window is $size, expected 868x838"
standalone_screenshot "$SA_DIR/resized.png" 860x804
standalone_expect_pixel "$SA_DIR/resized.png" 300 720 2C3A46 4
standalone_expect_pixel "$SA_DIR/resized.png" 150 760 10171D 4
standalone_expect_pixel "$SA_DIR/resized.png" 845 790 FFFFFF 8 # the keyboard reaches the right edge

echo "PASS: keys held by mouse and computer keyboard, transport switched by click and Space, tempo $tempo kept across a restart, strip follows a resized editor"
