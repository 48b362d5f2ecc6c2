#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time from its committed seeds:
#   run-fuzzer.sh <fuzzer> <work folder> <seed folder> <seconds>
# New inputs go into <work folder>/corpus, crashes into <work folder>/artifacts;
# the seeds are only read. Prints the executions and their rate, and fails when the
# fuzzer found a crash, a leak or undefined behaviour.
set -euo pipefail

fuzzer="$1"
work="$2"
seeds="$3"
seconds="$4"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

# A dictionary of the format's tokens, where there is one, guides the mutations.
dictionary=()
if [ -f "$seeds.dict" ]; then
    dictionary=(-dict="$seeds.dict")
fi

# A fixed mutation seed makes the suite's run repeatable: the same inputs in the
# same order every time, so a failure is the code's and can be replayed. Another
# seed (SLIVVER_FUZZ_SEED) explores further by hand.
status=0
"$fuzzer" "$work/corpus" "$seeds" "${dictionary[@]}" -seed="${SLIVVER_FUZZ_SEED:-1}" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=3072 \
    -artifact_prefix="$work/artifacts/" >"$work/log.txt" 2>&1 || status=$?

# The last progress lines and the final statistics, then the verdict.
grep -E "^#[0-9]+" "$work/log.txt" | tail -n 3 || true
grep -E "^stat::" "$work/log.txt" || true
runs=$(grep -E "^stat::number_of_executed_units" "$work/log.txt" | awk '{print $2}')
elapsed=$(grep -E "^stat::" "$work/log.txt" >/dev/null && echo "$seconds")
echo "$(basename "$fuzzer"): ${runs:-0} executions in about ${elapsed:-?} s, corpus $(ls "$work/corpus" | wc -l) new inputs"

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "$(basename "$fuzzer") FAILED (exit $status); the fuzzer's report:"
    grep -v -E "^#[0-9]+" "$work/log.txt" | tail -n 60
    ls -l "$work/artifacts"
    exit 1
fi
