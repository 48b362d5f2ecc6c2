#!/usr/bin/env bash
# Runs the built LV2 plug-in in jalv, Debian's reference LV2 host, on a JACK server
# with its dummy backend and a virtual display (all started here, under names of
# their own), and checks that the host learns every parameter's current value: the
# value the plug-in sends for each of its 407 parameters must be the default its
# description (read with sordi) gives.
#
# The host is jalv's GTK front end with its generic controls (-g), which asks the
# plug-in for its values and shows what comes back; -d prints each of those
# messages. (jalv 1.6.6's console front end cannot tell: it passes nothing the
# plug-in sends on to its "controls" listing, which prints 0 for patch parameters
# even for Debian's own eg-params example, whose saved state sets one to 0.1234.)
#
# Usage: check_jalv_defaults.sh LV2_FOLDER PLUGIN_URI   (LV2_FOLDER holds Slivver.lv2)
set -euo pipefail
export LC_ALL=C

lv2_folder="$(cd "$1" && pwd)"
plugin_uri="$2"
bundle="$lv2_folder/Slivver.lv2"

for tool in jackd jack_wait jalv.gtk3 sordi Xvfb stdbuf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup-common.sh installs it)"; exit 1; }
done
[ -f "$bundle/dsp.ttl" ] || { echo "FAIL: no LV2 bundle at $bundle"; exit 1; }

work="$(mktemp -d)"
server="slivver-jalv-$$"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual display of our own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for ((i = 0; i < 100; i++)); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
if ! jack_wait -s "$server" -w -t 30 >/dev/null 2>&1; then
    echo "FAIL: the dummy JACK server did not start"; cat "$work/jackd.log"; exit 1
fi

LV2_PATH="$lv2_folder" stdbuf -oL -eL jalv.gtk3 -g -d -n "slivver-test-$$" "$plugin_uri" >"$work/jalv.out" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

# Wait for the answers (the plug-in sends them from its first block), then a little
# longer for any stragglers.
reported() { grep -c "a patch:Set" "$work/jalv.out" || true; }
for ((i = 0; i < 600; i++)); do
    [ "$(reported)" -ge 407 ] && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 1
kill "$jalv_pid" 2>/dev/null || true

# symbol value: what the plug-in told the host, the last message per parameter.
awk -v prefix="<$plugin_uri:" '
    /^## Plugin => UI/ { inMessage = 1; id = ""; next }
    /^## / { inMessage = 0 }
    inMessage && $1 == "patch:property" && index($2, prefix) == 1 {
        id = substr($2, length(prefix) + 1); sub(/>.*$/, "", id)
    }
    inMessage && $1 == "patch:value" && id != "" {
        value = $2; sub(/^"/, "", value); sub(/".*$/, "", value)
        latest[id] = value; id = ""
    }
    END { for (id in latest) print id, latest[id] }' "$work/jalv.out" | sort >"$work/reported"

# symbol default, from the description.
sordi -i turtle -o ntriples "$bundle/dsp.ttl" 2>/dev/null |
    awk -v prefix="<$plugin_uri:" '$2 == "<http://lv2plug.in/ns/lv2core#default>" && index($1, prefix) == 1 {
             id = substr($1, length(prefix) + 1); sub(/>$/, "", id)
             value = $3; sub(/^"/, "", value); sub(/".*$/, "", value)
             print id, value
         }' | sort >"$work/defaults"

parameters=$(wc -l <"$work/defaults")
told=$(wc -l <"$work/reported")
if [ "$parameters" -ne 407 ]; then
    echo "FAIL: expected 407 parameter defaults in the description, found $parameters"; exit 1
fi
if [ "$told" -ne 407 ]; then
    echo "FAIL: the host learned the values of $told of the 407 parameters"
    head -40 "$work/jalv.out"
    exit 1
fi

mismatches=$(join "$work/defaults" "$work/reported" |
    awk '{ d = $2 + 0; v = $3 + 0; tolerance = 1e-5 * (d < 0 ? -d : d) + 1e-5
           if (v - d > tolerance || d - v > tolerance) print $1 ": told " $3 ", default " $2 }')
joined=$(join "$work/defaults" "$work/reported" | wc -l)
nonzero=$(awk '$2 + 0 != 0' "$work/defaults" | wc -l)

if [ "$joined" -ne 407 ] || [ -n "$mismatches" ]; then
    echo "FAIL: the host learned values other than the defaults:"
    echo "$mismatches" | head -30
    exit 1
fi

echo "jalv learned all 407 parameter defaults ($nonzero of them non-zero), among them:"
grep -E "^(chop_size|seed|master_volume|eq_band_1_active|eq_band_4_frequency|eq_mid_frequency) " "$work/reported"
echo "PASS"
