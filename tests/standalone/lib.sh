#!/usr/bin/env bash
# Drives the real Standalone app from outside: a virtual X display (Xvfb), a
# temporary HOME whose saved settings restore a set-up, mouse input through
# xdotool and pixels read from screenshots. Source this file from a check script.
#
# Needs: Xvfb, xdotool, xwininfo/xprop (x11-utils), ImageMagick (import, convert).
# Environment (CTest sets these):
#   SLIVVER_STANDALONE_APP   the built app
#   SLIVVER_SETTINGS_TOOL    the make-standalone-settings tool
#
# Coordinates given to the functions below are editor coordinates: (0, 0) is
# the top-left pixel of the plug-in editor inside the app's window.

SA_DIR=""
SA_WINDOW=""
SA_EDITOR_X=0
SA_EDITOR_Y=0
SA_XVFB_PID=""
SA_APP_PID=""

sa_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb and the app. Arguments: audio files the restored set-up holds.
# Sets SA_DIR (scratch folder), SA_WINDOW, SA_EDITOR_X and SA_EDITOR_Y.
standalone_start() {
    local tool
    for tool in Xvfb xdotool xwininfo xprop import convert; do
        command -v "$tool" > /dev/null || sa_fail "missing tool: $tool"
    done
    [ -x "${SLIVVER_STANDALONE_APP:-}" ] || sa_fail "no Standalone app at '${SLIVVER_STANDALONE_APP:-}'"
    [ -x "${SLIVVER_SETTINGS_TOOL:-}" ] || sa_fail "no settings tool at '${SLIVVER_SETTINGS_TOOL:-}'"

    SA_DIR="$(mktemp -d "${TMPDIR:-/tmp}/slivver-standalone.XXXXXX")"
    trap standalone_stop EXIT
    mkdir -p "$SA_DIR/home/.config"

    # The app reads ~/.config/Slivver.settings, as a user's own copy would.
    "$SLIVVER_SETTINGS_TOOL" "$SA_DIR/home/.config/Slivver.settings" "$@" > /dev/null ||
        sa_fail "could not write the app's settings"

    # A display number well away from :0: headless test programs that run at the
    # same time fall back to :0 when DISPLAY is unset, and must not find us there.
    local display_number i
    display_number=$((100 + RANDOM % 800))
    for _ in $(seq 20); do
        while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
            display_number=$((display_number + 1))
        done
        Xvfb ":$display_number" -screen 0 1600x1300x24 -noreset -nolisten tcp > "$SA_DIR/xvfb.log" 2>&1 &
        SA_XVFB_PID=$!
        for i in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$display_number" ] && break
            kill -0 "$SA_XVFB_PID" 2> /dev/null || break
            sleep 0.1
        done
        kill -0 "$SA_XVFB_PID" 2> /dev/null && break
        # Another check took the same number first.
        display_number=$((display_number + 1))
    done
    kill -0 "$SA_XVFB_PID" 2> /dev/null || sa_fail "Xvfb did not start"
    export DISPLAY=":$display_number"
    for i in $(seq 50); do
        xprop -root > /dev/null 2>&1 && break
        sleep 0.1
    done

    # With no window manager these atoms do not exist yet and the framework would
    # be handed atom 0 when it sets up its window; naming them creates them.
    xprop -root -f _SLIVVER_WM_ATOMS 32a -set _SLIVVER_WM_ATOMS \
        "WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE,_NET_WM_WINDOW_TYPE,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_WINDOW_TYPE_NORMAL,_NET_WM_WINDOW_TYPE_COMBO,_MOTIF_WM_HINTS,_NET_WM_ALLOWED_ACTIONS,_NET_WM_ACTION_MOVE,_NET_WM_ACTION_RESIZE,_NET_WM_ACTION_CLOSE,_NET_WM_ACTION_MINIMIZE,_NET_WM_ACTION_MAXIMIZE,_NET_FRAME_EXTENTS,_NET_WORKAREA,_NET_WM_STATE_SKIP_TASKBAR,_NET_WM_STATE_ABOVE,_NET_WM_STATE_FULLSCREEN"

    HOME="$SA_DIR/home" "$SLIVVER_STANDALONE_APP" > "$SA_DIR/app.log" 2>&1 &
    SA_APP_PID=$!

    for i in $(seq 150); do
        SA_WINDOW="$(xwininfo -root -tree 2> /dev/null | awk '/"Slivver"/ { print $1; exit }')"
        [ -n "$SA_WINDOW" ] && break
        kill -0 "$SA_APP_PID" 2> /dev/null || sa_fail "the app exited before showing a window"
        sleep 0.1
    done
    [ -n "$SA_WINDOW" ] || sa_fail "no Slivver window appeared"
    # Loading the restored sources and the first paints take a moment.
    sa_park_pointer
    sleep "${SA_SETTLE_SECONDS:-3}"
    standalone_find_editor
}

# The app's window is the framework's document window: a title bar above the
# editor and a thin border around both. The editor is found from the window's
# geometry: it is centred horizontally and sits right under the title bar.
standalone_find_editor() {
    local info abs_x abs_y current
    # The framework can replace the window it first shows while the app starts (a
    # new native window for the same component), so the window read is the one
    # there now, not the first one seen.
    current="$(xwininfo -root -tree 2> /dev/null | awk '/"Slivver"/ { print $1; exit }')"
    [ -n "$current" ] && SA_WINDOW="$current"
    info="$(xwininfo -id "$SA_WINDOW")"
    abs_x="$(awk '/Absolute upper-left X/ { print $4 }' <<< "$info")"
    abs_y="$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$info")"
    SA_WINDOW_X="$abs_x"
    SA_WINDOW_Y="$abs_y"
    SA_EDITOR_X=$((abs_x + ${SA_BORDER:-4}))
    SA_EDITOR_Y=$((abs_y + ${SA_BORDER:-4} + ${SA_TITLE_BAR:-26}))
}

# Screen coordinates of an editor point.
sa_screen_x() { echo $((SA_EDITOR_X + $1)); }
sa_screen_y() { echo $((SA_EDITOR_Y + $1)); }

# Moves the pointer to the screen's corner, outside the window: a pointer left
# resting on a control would open its tooltip over the pixels a check reads.
sa_park_pointer() {
    xdotool mousemove --sync 0 0
}

standalone_click() {
    xdotool mousemove --sync "$(sa_screen_x "$1")" "$(sa_screen_y "$2")" click 1
    sa_park_pointer
    sleep "${SA_CLICK_SETTLE:-0.5}"
}

# Presses at (x1, y1), moves in steps to (x2, y2) and releases there.
# Opens a page by clicking its button on the main panel's top band (editor
# coordinates of the 760 x 620 window); the sources page is open at start.
# Returns 2 for an unknown page.
standalone_open_page() {
    case "$1" in
        sources) ;;
        eq) standalone_click 278 174 ;;
        mixer) standalone_click 367 174 ;;
        info) standalone_click 567 174 ;;
        *)
            echo "unknown page '$1' (sources, eq, mixer or info)" >&2
            return 2
            ;;
    esac
}

standalone_drag() {
    local x1=$1 y1=$2 x2=$3 y2=$4 steps=${5:-10} i
    xdotool mousemove --sync "$(sa_screen_x "$x1")" "$(sa_screen_y "$y1")"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.2
    for i in $(seq 1 "$steps"); do
        xdotool mousemove --sync "$(sa_screen_x $((x1 + (x2 - x1) * i / steps)))" \
            "$(sa_screen_y $((y1 + (y2 - y1) * i / steps)))"
        sleep 0.05
    done
    sleep 0.2
    xdotool mouseup 1
    sa_park_pointer
    sleep "${SA_CLICK_SETTLE:-0.5}"
}

# Saves the editor area (WIDTHxHEIGHT, default the window's default size) as PNG.
standalone_screenshot() {
    local out=$1 size=${2:-760x620}
    import -window root -crop "${size}+${SA_EDITOR_X}+${SA_EDITOR_Y}" +repage "$out" ||
        sa_fail "screenshot failed"
}

# Prints the colour of pixel (x, y) of a PNG as RRGGBB (upper case hex).
standalone_pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:p{0,0}]' info:- | cut -c1-6
}

# True when two RRGGBB colours differ by at most TOLERANCE (default 12) per channel.
sa_colour_near() {
    local a=$1 b=$2 tolerance=${3:-12} i da db
    for i in 0 2 4; do
        da=$((16#${a:$i:2}))
        db=$((16#${b:$i:2}))
        [ $((da > db ? da - db : db - da)) -le "$tolerance" ] || return 1
    done
    return 0
}

# Fails unless pixel (x, y) of the PNG is near the expected RRGGBB colour.
standalone_expect_pixel() {
    local png=$1 x=$2 y=$3 expected=$4 tolerance=${5:-12} actual
    actual="$(standalone_pixel "$png" "$x" "$y")"
    sa_colour_near "$actual" "$expected" "$tolerance" ||
        sa_fail "pixel ($x, $y) is #$actual, expected #$expected (±$tolerance)"
}

# Processes a check started beside the app (a JACK server, its clients): stopped
# after the app, last one first.
SA_EXTRA_PIDS=()

standalone_stop() {
    local i
    [ -n "$SA_APP_PID" ] && kill "$SA_APP_PID" 2> /dev/null
    if [ -n "$SA_APP_PID" ]; then wait "$SA_APP_PID" 2> /dev/null || true; fi
    for ((i = ${#SA_EXTRA_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${SA_EXTRA_PIDS[$i]}" 2> /dev/null || true
        wait "${SA_EXTRA_PIDS[$i]}" 2> /dev/null || true
    done
    [ -n "$SA_XVFB_PID" ] && kill "$SA_XVFB_PID" 2> /dev/null
    wait 2> /dev/null
    SA_APP_PID=""
    SA_XVFB_PID=""
    SA_EXTRA_PIDS=()
    if [ -n "$SA_DIR" ] && [ -z "${SA_KEEP:-}" ]; then
        rm -rf "$SA_DIR"
    fi
}
