#!/usr/bin/env bash
# Starts the built Standalone app on a virtual X display (Xvfb) and saves a
# screenshot of its real window, so the editor can be looked at on a machine
# without a screen.
#
#   tools/screenshot-standalone.sh [output.png] [path/to/Standalone/Slivver]
#
# Defaults: slivver-standalone.png in the current folder, and the app of
# $SLIVVER_BUILD_DIR (default build/) in Release. Needs xvfb, x11-utils (xprop,
# xwininfo) and imagemagick (import): apt-get install -y xvfb x11-utils imagemagick
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
output="${1:-slivver-standalone.png}"
app="${2:-${SLIVVER_BUILD_DIR:-$root/build}/Slivver_artefacts/Release/Standalone/Slivver}"
settle_seconds="${SETTLE_SECONDS:-4}"

if ! command -v Xvfb > /dev/null || ! command -v xprop > /dev/null || ! command -v import > /dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb x11-utils imagemagick > /dev/null
    fi
fi
for tool in Xvfb xprop xwininfo import; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$app" ] || { echo "no Standalone app at $app (build the Slivver_Standalone target)" >&2; exit 1; }

# A display number nobody uses yet.
display_number=99
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"

app_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    wait 2> /dev/null || true
}
trap cleanup EXIT

# -noreset keeps the atoms below alive between client connections.
Xvfb "$DISPLAY" -screen 0 1600x1300x24 -noreset -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xprop -root > /dev/null 2>&1 && break
    sleep 0.1
done

# Without a window manager these window-manager atoms do not exist, and the
# framework would hand the server atom 0 when it sets up its window. Setting a
# root property that names them creates them.
xprop -root -f _SLIVVER_WM_ATOMS 32a -set _SLIVVER_WM_ATOMS \
    "WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,_NET_WM_PING,WM_CHANGE_STATE,WM_STATE,_NET_WM_WINDOW_TYPE,_NET_WM_STATE,_NET_WM_STATE_HIDDEN,_NET_WM_WINDOW_TYPE_NORMAL,_NET_WM_WINDOW_TYPE_COMBO,_MOTIF_WM_HINTS,_NET_WM_ALLOWED_ACTIONS,_NET_WM_ACTION_MOVE,_NET_WM_ACTION_RESIZE,_NET_WM_ACTION_CLOSE,_NET_WM_ACTION_MINIMIZE,_NET_WM_ACTION_MAXIMIZE,_NET_FRAME_EXTENTS,_NET_WORKAREA,_NET_WM_STATE_SKIP_TASKBAR,_NET_WM_STATE_ABOVE,_NET_WM_STATE_FULLSCREEN"

"$app" > /dev/null 2>&1 &
app_pid=$!

# Wait for the app's top-level window, then give it time to paint.
window=""
for _ in $(seq 100); do
    window="$(xwininfo -root -tree 2> /dev/null | awk '/"Slivver"/ { print $1; exit }')"
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2> /dev/null || { echo "the app exited before showing a window" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no Slivver window appeared" >&2; exit 1; }
sleep "$settle_seconds"

import -window "$window" "$output"
echo "saved $(xwininfo -id "$window" | awk '/Width|Height/ { printf "%s ", $2 }')window to $output"
