#!/usr/bin/env bash
# Starts the built Standalone app on a virtual X display (Xvfb) and saves a
# screenshot of its real window, so the editor can be looked at on a machine
# without a screen.
#
#   tools/screenshot-standalone.sh [--demo] [--page sources|eq|mixer|info] [output.png]
#
# --demo starts the app with the demo loops of demo/ loaded (through the app's
# saved settings, as a returning user would find it); --page opens that page by
# clicking its button. Defaults: no sources, the sources page, and
# slivver-standalone.png in the current folder. The app is the one in
# $SLIVVER_BUILD_DIR (default build/), built in Release with the
# make-standalone-settings tool. Needs xvfb, x11-utils, xdotool and imagemagick,
# which ./test.sh installs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SLIVVER_BUILD_DIR:-$root/build}"
page="sources"
sources=()
output="slivver-standalone.png"

while [ $# -gt 0 ]; do
    case "$1" in
        --demo) sources=("$root/demo/drums_120bpm.wav" "$root/demo/bass_100bpm.wav") ;;
        --page)
            shift
            page="${1:-}"
            ;;
        -h | --help)
            sed -n '2,15p' "$0"
            exit 0
            ;;
        *) output="$1" ;;
    esac
    shift
done

case "$page" in
    sources | eq | mixer | info) ;;
    *)
        echo "unknown page '$page' (sources, eq, mixer or info)" >&2
        exit 2
        ;;
esac

export SLIVVER_STANDALONE_APP="${SLIVVER_STANDALONE_APP:-$build/Slivver_artefacts/Release/Standalone/Slivver}"
export SLIVVER_SETTINGS_TOOL="${SLIVVER_SETTINGS_TOOL:-$build/tools/make-standalone-settings}"
source "$root/tests/standalone/lib.sh"

standalone_start "${sources[@]}"
standalone_open_page "$page"
# Park the pointer outside the window so that no tooltip or hover shows.
xdotool mousemove 0 0
sleep 1
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
import -window "$SA_WINDOW" "$output"
echo "saved the $page page ($(xwininfo -id "$SA_WINDOW" | awk '/Width|Height/ { printf "%s ", $2 }')window) to $output"
