#!/usr/bin/env bash
# Measures the CPU time the real Standalone app spends while nobody touches it: the
# app starts on a virtual X display (Xvfb) with the demo loops loaded, as a returning
# user would find it, opens a page, waits for it to settle and then reads the
# process's own user and system time over a span of seconds.
#
#   tools/standalone-cpu.sh [--page sources|eq|mixer|info] [--seconds N]
#
# Prints the share of one core. The app is the one in $SLIVVER_BUILD_DIR (default
# build/), built in Release with the make-standalone-settings tool. Needs xvfb,
# x11-utils, xdotool and imagemagick, which ./test.sh installs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SLIVVER_BUILD_DIR:-$root/build}"
page="sources"
seconds=15

while [ $# -gt 0 ]; do
    case "$1" in
        --page)
            shift
            page="${1:-}"
            ;;
        --seconds)
            shift
            seconds="${1:-15}"
            ;;
        -h | --help)
            sed -n '2,11p' "$0"
            exit 0
            ;;
        *)
            echo "unknown option '$1'" >&2
            exit 2
            ;;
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

standalone_start "$root/demo/drums_120bpm.wav" "$root/demo/bass_100bpm.wav"
standalone_open_page "$page"
sleep 2

# Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$SA_APP_PID/stat"; }
hz="$(getconf CLK_TCK)"
before="$(cpu_ticks)"
start="$(date +%s.%N)"
sleep "$seconds"
after="$(cpu_ticks)"
end="$(date +%s.%N)"

awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v page="$page" \
    'BEGIN { printf "%s page at rest: %.1f %% of a core over %.1f s\n", page, 100 * t / hz / (e - s), e - s }'
