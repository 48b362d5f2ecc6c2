#!/usr/bin/env bash
# The real app on a JACK server (the dummy backend, under a name of its own, started
# and stopped here), restored from its settings with the demo loops: its ports, a
# note from another JACK client played into its MIDI input and recorded from its
# outputs, and its chops on the grid of a JACK timebase master at 97 BPM, which the
# strip shows while it leads and hands back when it goes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
export LC_ALL=C

for tool in jackd jack_wait jack_lsp jack_connect jack_midiseq jack_rec; do
    command -v "$tool" > /dev/null || sa_fail "missing tool: $tool (scripts/setup-common.sh installs jackd2)"
done
[ -x "${SLIVVER_TIMEBASE_MASTER:-}" ] || sa_fail "no timebase master at '${SLIVVER_TIMEBASE_MASTER:-}'"
[ -x "${SLIVVER_WAV_ACTIVITY:-}" ] || sa_fail "no wav-activity at '${SLIVVER_WAV_ACTIVITY:-}'"

rate=48000
server="slivver-standalone-$$"
jack_log="$(mktemp)"
cleanup() {
    standalone_stop
    rm -f "$jack_log"
}
trap cleanup EXIT

# The app, and every JACK tool here, finds this server through JACK_DEFAULT_SERVER.
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$server"
jackd --no-realtime -n "$server" -d dummy -r "$rate" -p 1024 > "$jack_log" 2>&1 &
SA_EXTRA_PIDS+=($!)
jack_wait -w -t 30 > /dev/null 2>&1 || {
    cat "$jack_log"
    sa_fail "the dummy JACK server did not start"
}

# Every source's gate at 50 %: each chop sounds for its first half, so the
# recordings show where chops start.
standalone_start --gate 50 "$SLIVVER_DEMO_DIR/drums_120bpm.wav" "$SLIVVER_DEMO_DIR/bass_100bpm.wav"
trap cleanup EXIT

for _ in $(seq 150); do
    ports="$(jack_lsp 2> /dev/null || true)"
    grep -qx "Slivver:out_2" <<< "$ports" && grep -qx "Slivver-midi:in" <<< "$ports" && break
    sleep 0.1
done

# Ports: name|direction|type of each of the app's ports.
listing="$(jack_lsp -p -t | awk '
    /^[^ \t]/ { name = $0; next }
    /properties:/ { props[name] = $2; next }
    { sub(/^[ \t]+/, ""); type[name] = $0 }
    END { for (n in type) if (n ~ /^Slivver(-midi)?:/) print n "|" props[n] "|" type[n] }' | sort)"
expected="Slivver-midi:in|input,|8 bit raw midi
Slivver:out_1|output,|32 bit float mono audio
Slivver:out_2|output,|32 bit float mono audio"
[ "$listing" = "$expected" ] || sa_fail "the app's JACK ports are
$listing
expected
$expected"
jack_lsp -c Slivver:out_1 | grep -q "system:playback_1" || sa_fail "Slivver:out_1 is not connected to the system playback"
echo "ports: $(tr '\n' ' ' <<< "$listing")"

# Runs of sound in a recording: "START END" per line, in seconds.
runs() { # file threshold-dB gap-ms window-ms
    "$SLIVVER_WAV_ACTIVITY" "$@" | awk '/^run/ { print $2, $3 }'
}
peaks() {
    "$SLIVVER_WAV_ACTIVITY" "$1" | awk '/^peak/ { print $3 }'
}

# A note from a JACK sequencer: on at 2 s of its 12-second loop (time enough to
# connect it), for 2 seconds. The recording starts first and lasts 9 seconds.
jack_rec -f "$SA_DIR/note.wav" -d 9 Slivver:out_1 Slivver:out_2 > "$SA_DIR/rec_note.log" 2>&1 &
rec_pid=$!
sleep 0.3
jack_midiseq slivver-note $((12 * rate)) $((2 * rate)) 60 $((2 * rate)) > /dev/null 2>&1 &
SA_EXTRA_PIDS+=($!)
held=""
for _ in $(seq 100); do jack_connect slivver-note:out Slivver-midi:in 2> /dev/null && held=1 && break; sleep 0.05; done
[ -n "$held" ] || sa_fail "could not connect the sequencer to Slivver-midi:in"
wait "$rec_pid" || sa_fail "jack_rec failed: $(cat "$SA_DIR/rec_note.log")"
kill "${SA_EXTRA_PIDS[-1]}"
wait "${SA_EXTRA_PIDS[-1]}" 2> /dev/null || true

note_runs="$(runs "$SA_DIR/note.wav" -40 400 5)"
echo "note: peaks $(peaks "$SA_DIR/note.wav" | tr '\n' ' ')dBFS, sound from-to (s): $(tr '\n' ' ' <<< "$note_runs")"
while read -r peak; do
    awk -v p="$peak" 'BEGIN { exit !(p > -30) }' || sa_fail "an output stayed quiet during the note (peak $peak dBFS)"
done < <(peaks "$SA_DIR/note.wav")
[ "$(wc -l <<< "$note_runs")" -eq 1 ] || sa_fail "expected one stretch of sound for the note, got: $note_runs"
read -r on off <<< "$note_runs"
# Silent before the note, about 2 s of sound (the last chop's second half is gated
# off), then silent to the end, at least a second.
awk -v on="$on" -v off="$off" 'BEGIN { exit !(on > 1 && off - on > 1.2 && off - on < 2.6 && off < 8) }' ||
    sa_fail "the note sounded from $on s to $off s; expected about 2 s from about 2.3 s, then silence to 9 s"

# The strip as the app's own transport shows it (120 BPM, stopped).
strip_size="760x704"
button_area="84x30+8+628"
tempo_area="180x30+8+666"
shot() { standalone_screenshot "$SA_DIR/$1.png" "$strip_size"; }
pixels_differing() { # image image area
    local n
    n="$(compare -metric AE "$SA_DIR/$1.png[$3]" "$SA_DIR/$2.png[$3]" null: 2>&1 || true)"
    echo "${n%.*}"
}
# The tempo bar's text alone (bright on dark), whatever the bar's colour.
text_mask() {
    convert "$SA_DIR/$1.png" -crop "$tempo_area" +repage -colorspace Gray -threshold 55% "$SA_DIR/$1_text.png"
}
text_differing() {
    local n
    n="$(compare -metric AE "$SA_DIR/$1_text.png" "$SA_DIR/$2_text.png" null: 2>&1 || true)"
    echo "${n%.*}"
}
shot own
text_mask own

# A timebase master at 97 BPM, rolling from frame 0, and a note held from 2 s to
# 28 s of a 30-second loop.
"$SLIVVER_TIMEBASE_MASTER" 97 slivver-master > "$SA_DIR/master.log" 2>&1 &
master_pid=$!
SA_EXTRA_PIDS+=($master_pid)
jack_midiseq slivver-hold $((30 * rate)) $((2 * rate)) 60 $((26 * rate)) > /dev/null 2>&1 &
SA_EXTRA_PIDS+=($!)
held=""
for _ in $(seq 100); do jack_connect slivver-hold:out Slivver-midi:in 2> /dev/null && held=1 && break; sleep 0.05; done
[ -n "$held" ] || sa_fail "could not connect the sequencer to Slivver-midi:in"
sleep 3
jack_rec -f "$SA_DIR/chops.wav" -d 6 Slivver:out_1 Slivver:out_2 > "$SA_DIR/rec_chops.log" 2>&1 ||
    sa_fail "jack_rec failed: $(cat "$SA_DIR/rec_chops.log")"
shot following
text_mask following

# Chop onsets: where sound starts after the silent second half of a chop. The pitch
# shifter smears a loud attack a little ahead of its chop, and a chop that starts
# quietly can hide its onset, so the grid is fitted robustly: each onset gets its
# chop number at 60/97 s per one-beat chop, the chop length is the median of the
# slopes between pairs of onsets (within 0.3 %, so 96 or 98 BPM fail), and most
# onsets lie within 10 ms of that grid.
onsets="$(runs "$SA_DIR/chops.wav" -20 200 2 | awk '$1 > 0.01 { print $1 }')"
echo "chop onsets (s): $(tr '\n' ' ' <<< "$onsets")"
read -r count slope near < <(awk -v chop="$(awk 'BEGIN { print 60 / 97 }')" '
    function median(values, n,    i, j, swap) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
                swap = values[j]; values[j] = values[j - 1]; values[j - 1] = swap
            }
        return n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    NF { t[++n] = $1 }
    END {
        for (i = 1; i <= n; i++) k[i] = int((t[i] - t[1]) / chop + 0.5)
        for (i = 1; i <= n; i++)
            for (j = i + 1; j <= n; j++)
                if (k[j] != k[i]) slopes[++m] = (t[j] - t[i]) / (k[j] - k[i])
        s = m > 0 ? median(slopes, m) : 0
        for (i = 1; i <= n; i++) offsets[i] = t[i] - s * k[i]
        c = n > 0 ? median(offsets, n) : 0
        for (i = 1; i <= n; i++) { e = t[i] - c - s * k[i]; if (e <= 0.010 && e >= -0.010) near++ }
        printf "%d %.5f %d\n", n, s, near
    }' <<< "$onsets")
[ "$count" -ge 7 ] || sa_fail "only $count chop onsets in 6 s"
awk -v s="$slope" 'BEGIN { c = 60 / 97; exit !(s > c * 0.997 && s < c * 1.003) }' ||
    sa_fail "chops last $slope s, not 60/97 s (0.61856)"
[ $((near * 5)) -ge $((count * 4)) ] || sa_fail "only $near of $count onsets lie on the 97 BPM grid"
echo "chops: $count onsets, one chop every $slope s (97 BPM: 0.61856), $near within 10 ms of that grid"

# Following JACK, the strip shows it: "JACK" on the button, 97 on the tempo bar.
[ "$(pixels_differing own following "$button_area")" -ge 40 ] || sa_fail "the play button does not show that JACK leads"
[ "$(text_differing own following)" -ge 40 ] || sa_fail "the tempo bar still reads as at 120 BPM while JACK leads at 97"

# The master quits: the app's own transport takes over again, as it was.
kill "$master_pid"
wait "$master_pid" 2> /dev/null || true
sleep 1
shot handed_back
[ "$(pixels_differing own handed_back "$button_area")" -le 4 ] ||
    sa_fail "the play button did not come back after the master left"
[ "$(pixels_differing own handed_back "$tempo_area")" -le 4 ] ||
    sa_fail "the tempo bar did not come back to the app's own tempo after the master left"

# The app's own tempo typed as 97: its tempo bar reads as it read while JACK led.
standalone_click 98 681
xdotool key ctrl+a
xdotool type 97
xdotool key Return
sa_park_pointer
sleep 0.5
shot own_97
text_mask own_97
[ "$(text_differing own own_97)" -ge 40 ] || sa_fail "typing 97 into the tempo bar did not change it"
[ "$(text_differing following own_97)" -le 4 ] ||
    sa_fail "the tempo shown while JACK led differs from 97.0 BPM ($(text_differing following own_97) pixels)"

# Closed by its close button, the app saves its settings: JACK was its own choice,
# not the user's, so no device is saved and the next start looks for JACK again.
settings="$SA_DIR/home/.config/Slivver.settings"
standalone_click 750 -17
for _ in $(seq 100); do kill -0 "$SA_APP_PID" 2> /dev/null || break; sleep 0.1; done
kill -0 "$SA_APP_PID" 2> /dev/null && sa_fail "the close button did not quit the app"
SA_APP_PID=""
grep -q 'name="filterState"' "$settings" || sa_fail "the app did not keep its set-up in $settings"
# (The framework saves an empty device set-up when the user chose none.)
grep -q 'name="audioSetup" val="[^"]' "$settings" && sa_fail "the automatic choice of JACK was saved as the user's"

# A device the user picked is kept, JACK server or not: with ALSA saved, the app
# registers no JACK ports.
sed -i '/name="audioSetup"/d; s|</PROPERTIES>|  <VALUE name="audioSetup" val="\&lt;DEVICESETUP deviceType=\&quot;ALSA\&quot; audioOutputDeviceName=\&quot;default\&quot;/\&gt;"/>\n</PROPERTIES>|' "$settings"
grep -q 'name="audioSetup" val="[^"]' "$settings" || sa_fail "could not save an ALSA choice in $settings"
HOME="$SA_DIR/home" "$SLIVVER_STANDALONE_APP" > "$SA_DIR/app_alsa.log" 2>&1 &
SA_APP_PID=$!
for _ in $(seq 150); do
    xwininfo -root -tree 2> /dev/null | grep -q '"Slivver"' && break
    sleep 0.1
done
sleep 3
kill -0 "$SA_APP_PID" 2> /dev/null || sa_fail "the app did not start with ALSA saved"
jack_lsp | grep -q '^Slivver' && sa_fail "with ALSA chosen, the app still registered JACK ports: $(jack_lsp | grep '^Slivver' | tr '\n' ' ')"

echo "PASS: JACK ports, a JACK note played and ended, chops at 97 BPM from JACK transport, tempo 97 shown, control handed back, device choice kept"
