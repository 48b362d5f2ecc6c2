#!/usr/bin/env bash
# Installs what is missing, builds in Release (benchmarks only on request) and runs
# every test.
set -euo pipefail
source "$(dirname "$0")/scripts/setup-common.sh"

install_missing_packages
configure_and_build -DSLIVVER_BUILD_TESTS=ON

# Separate sanitizer builds of the shared code: the stress test under
# ThreadSanitizer, the hostile-input tests and the fuzzers under AddressSanitizer
# with UndefinedBehaviorSanitizer. SLIVVER_SKIP_SANITIZERS=1 leaves them out.
# They are compiled while the main suite runs, at the lowest CPU and I/O priority:
# they take only the time the suite leaves idle, so its tests run as before.
sanitizers=0
if [ "${SLIVVER_SKIP_SANITIZERS:-0}" != "1" ]; then
    sanitizers=1
    sanitizer_log="$SLIVVER_BUILD_DIR/sanitizer-builds.log"
    nice -n 19 ionice -c 3 "$SLIVVER_ROOT/scripts/sanitizer-tests.sh" build >"$sanitizer_log" 2>&1 &
    sanitizer_builds=$!
fi

status=0
(cd "$SLIVVER_BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900) || status=$?

if [ "$sanitizers" = 1 ]; then
    builds_status=0
    wait "$sanitizer_builds" || builds_status=$?
    grep "built in" "$sanitizer_log" || true
    if [ "$builds_status" -ne 0 ]; then
        tail -n 100 "$sanitizer_log"
        status=1
    fi
    "$SLIVVER_ROOT/scripts/sanitizer-tests.sh" test || status=1
fi
exit "$status"
