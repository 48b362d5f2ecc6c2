#!/usr/bin/env bash
# Debian's Qtractor finds CLAP plug-ins with a separate scanner program: it reads
# "CLAP:<file>" on standard input and prints one line per plug-in,
#   CLAP|<name>|<audio ins>:<audio outs>|<MIDI ins>:<MIDI outs>|<params in>:<params out>|<flags>|<file>|<index>|<id>
# Slivver must be listed as an instrument with no audio input, two outputs, one MIDI
# input and its 407 parameters.
set -u
clap_file="$1"

scanner="$(dpkg -L qtractor 2>/dev/null | grep '/qtractor_plugin_scan$' | head -n 1)"
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
    echo "qtractor_plugin_scan not found: is the qtractor package installed?" >&2
    exit 1
fi

listing="$(echo "CLAP:$clap_file" | QT_QPA_PLATFORM=offscreen timeout 120 "$scanner" 2>&1)"
echo "$listing"
line="$(echo "$listing" | grep '^CLAP|' | head -n 1)"
expected="CLAP|Slivver|0:2|1:0|407:0|"
if [ "${line:0:${#expected}}" != "$expected" ]; then
    echo "expected a line starting with $expected" >&2
    exit 1
fi
