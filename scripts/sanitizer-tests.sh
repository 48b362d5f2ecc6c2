#!/usr/bin/env bash
# The sanitizer builds and their tests, run by test.sh after the main suite:
#   build-tsan: the shared code under ThreadSanitizer and the concurrency stress test;
#   build-asan: the shared code under AddressSanitizer with UndefinedBehaviorSanitizer,
#               the hostile-input tests and the two libFuzzer targets (bounded runs).
# Only the shared code and these programs are built (no plug-in wrappers), with
# clang and two jobs. SLIVVER_FUZZ_SECONDS and SLIVVER_STRESS_SECONDS set the
# run lengths (defaults 60 and 60).
set -euo pipefail
source "$(dirname "$0")/setup-common.sh"

export CCACHE_BASEDIR="$SLIVVER_ROOT"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"

run_sanitizer_build() {
    local kind="$1"
    local dir="$SLIVVER_ROOT/build-${kind}-san"
    local started=$SECONDS

    local lengths=(-DSLIVVER_FUZZ_SECONDS="${SLIVVER_FUZZ_SECONDS:-60}")
    if [ "$kind" = thread ]; then
        lengths=(-DSLIVVER_STRESS_SECONDS="${SLIVVER_STRESS_SECONDS:-60}")
    fi
    cmake -S "$SLIVVER_ROOT" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLIVVER_SANITIZER="$kind" "${lengths[@]}" >/dev/null
    cmake --build "$dir" --parallel 2 || return 1
    local built=$SECONDS

    # The whole verbose log stays in the build folder; the console gets the figures
    # (stress counts, fuzzer rates), CTest's summary, and the log's end on failure.
    local status=0
    (cd "$dir" && ctest --verbose --output-on-failure --timeout 900) >"$dir/ctest.log" 2>&1 || status=$?
    grep -E "\[ stress   \]|\[ restore  \]|fuzz_[a-z_]+: [0-9]+ executions|stat::(number_of_executed_units|average_exec_per_sec)|Test +#" "$dir/ctest.log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 150 "$dir/ctest.log"
    fi
    grep -E "tests passed|tests failed" "$dir/ctest.log" || true
    echo "sanitizer build '$kind': built in $((built - started)) s, tests ran $((SECONDS - built)) s"
    return "$status"
}

failed=0
run_sanitizer_build thread || failed=1
run_sanitizer_build address || failed=1
exit "$failed"
