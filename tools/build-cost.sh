#!/usr/bin/env bash
# Measures what a cold build costs, compile by compile, so that build changes are
# judged on CPU time rather than on the wall clock of a shared machine.
#
#   tools/build-cost.sh BUILD_DIR [cmake configure arguments...]
#       configures BUILD_DIR (fresh) with this script as compiler and linker launcher,
#       builds it without ccache (two jobs; SLIVVER_COST_TARGETS limits the targets)
#       and prints the summary. The log stays in BUILD_DIR/build-cost.log.
#   tools/build-cost.sh --summary LOG
#       prints the CPU time (user + sys) of a log by kind of work and by target.
#
# Launcher mode (SLIVVER_COST_LOG set): runs the command under /usr/bin/time and
# appends "user sys wall compile|link output" to the log.
set -euo pipefail

if [ -n "${SLIVVER_COST_LOG:-}" ] && [ "${1:-}" != "--summary" ]; then
    kind=link
    output=""
    previous=""
    for arg in "$@"; do
        [ "$arg" = "-c" ] && kind=compile
        [ "$previous" = "-o" ] && output="$arg"
        previous="$arg"
    done
    case "$output" in /*) ;; *) output="$PWD/$output" ;; esac
    exec /usr/bin/time -a -o "$SLIVVER_COST_LOG" -f "%U %S %e $kind $output" "$@"
fi

summary() {
    local log="$1"
    local root
    root="$(cd "$(dirname "$log")" && pwd)/"
    awk -v root="$root" '
        {
            cpu = $1 + $2; path = $5; sub(root, "", path)
            target = path
            if (match(path, /CMakeFiles\/[^\/]+\.dir\//)) {
                target = substr(path, RSTART + 11, RLENGTH - 16)
            } else {
                n = split(path, parts, "/"); target = parts[n]
            }
            if ($4 == "link") {
                kind = "links"
            } else if (path ~ /\/juce_[a-z0-9_]+\.(cpp|mm|c)\.o$/ || path ~ /juce\/modules\//) {
                kind = "JUCE modules"
            } else if (path ~ /third_party\//) {
                kind = "third-party code"
            } else if (path ~ /^bench\//) {
                kind = "benchmarks"
            } else if (path ~ /^tests\//) {
                kind = "tests"
            } else {
                kind = "our sources and tools"
            }
            if (path ~ /^bench\//) kind = kind " (bench)"
            byKind[kind] += cpu; kindCount[kind]++
            byTarget[target] += cpu; targetCount[target]++
            if (kind ~ /^JUCE modules/) { juce[target] += cpu; juceCount[target]++ }
            total += cpu; wall += $3
        }
        END {
            printf "%-40s %8s %5s\n", "kind of work", "cpu s", "jobs"
            for (k in byKind) printf "%-40s %8.1f %5d\n", k, byKind[k], kindCount[k] | "sort -k1,1 -t\"|\""
            close("sort -k1,1 -t\"|\"")
            printf "%-40s %8.1f %5d\n\n", "total (cpu s, min)", total, NR
            printf "total cpu %.1f min; sum of job wall times %.1f min\n\n", total / 60, wall / 60
            printf "%-40s %8s %5s\n", "JUCE modules by target", "cpu s", "files"
            for (t in juce) printf "%-40s %8.1f %5d\n", t, juce[t], juceCount[t] | "sort -k2,2nr"
            close("sort -k2,2nr")
            printf "\n%-40s %8s %5s\n", "targets (top 25)", "cpu s", "jobs"
            for (t in byTarget) printf "%-40s %8.1f %5d\n", t, byTarget[t], targetCount[t] | "sort -k2,2nr | head -25"
            close("sort -k2,2nr | head -25")
        }' "$log"
}

if [ "${1:-}" = "--summary" ]; then
    summary "$2"
    exit 0
fi

build_dir="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
root="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "${build_dir:?}"/*
export SLIVVER_COST_LOG="$build_dir/build-cost.log"
: >"$SLIVVER_COST_LOG"
# The project takes its compiler launcher from CCACHE_PROGRAM; pointing that at
# this script replaces ccache for this build folder only.
export CCACHE_DISABLE=1
cmake -S "$root" -B "$build_dir" -DCCACHE_PROGRAM="$self" \
    -DCMAKE_C_LINKER_LAUNCHER="$self" -DCMAKE_CXX_LINKER_LAUNCHER="$self" "$@" >"$build_dir/configure.log"
targets=()
for target in ${SLIVVER_COST_TARGETS:-}; do
    targets+=(--target "$target")
done
started=$SECONDS
cmake --build "$build_dir" --parallel 2 "${targets[@]}" >"$build_dir/build.log" 2>&1
echo "build wall time: $((SECONDS - started)) s"
summary "$SLIVVER_COST_LOG"
