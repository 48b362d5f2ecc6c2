#!/usr/bin/env bash
# The sanitizer builds and their tests, run by test.sh after the main suite:
#   build-tsan: the shared code under ThreadSanitizer and the concurrency stress test;
#   build-asan: the shared code under AddressSanitizer with UndefinedBehaviorSanitizer,
#               the hostile-input tests and the two libFuzzer targets (bounded runs).
# Only the shared code and these programs are built (no plug-in wrappers), with
# clang and two jobs. SLIVVER_FUZZ_SECONDS and SLIVVER_STRESS_SECONDS set the
# run lengths (defaults 60 and 60).
#   sanitizer-tests.sh         builds both, then runs their tests;
#   sanitizer-tests.sh build   only builds them (test.sh does this while its main suite runs);
#   sanitizer-tests.sh test    only runs the tests of the builds made before.
set -euo pipefail
source "$(dirname "$0")/setup-common.sh"

export CCACHE_BASEDIR="$SLIVVER_ROOT"
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer || true)}"

build_sanitizer() {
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
    echo "sanitizer build '$kind': built in $((SECONDS - started)) s"
}

test_sanitizer() {
    local kind="$1"
    local dir="$SLIVVER_ROOT/build-${kind}-san"
    local started=$SECONDS

    # The whole verbose log stays in the build folder; the console gets the figures
    # (stress counts, fuzzer rates), CTest's summary, and the log's end on failure.
    # The two fuzzers are single-threaded and run side by side, one per core.
    local status=0
    (cd "$dir" && ctest --verbose --output-on-failure --parallel 2 --timeout 900) >"$dir/ctest.log" 2>&1 || status=$?
    grep -E "\[ stress   \]|\[ restore  \]|fuzz_[a-z_]+: [0-9]+ executions|stat::(number_of_executed_units|average_exec_per_sec)|Test +#" "$dir/ctest.log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 150 "$dir/ctest.log"
    fi
    grep -E "tests passed|tests failed" "$dir/ctest.log" || true
    echo "sanitizer tests '$kind': ran $((SECONDS - started)) s"
    return "$status"
}

phase="${1:-all}"
failed=0
for kind in thread address; do
    if [ "$phase" != test ]; then
        build_sanitizer "$kind" || { failed=1; continue; }
    fi
    if [ "$phase" != build ]; then
        test_sanitizer "$kind" || failed=1
    fi
done
exit "$failed"
