#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/setup-common.sh"

install_missing_packages
configure_and_build

cd "$SLIVVER_BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900

# Separate sanitizer builds of the shared code: the stress test under
# ThreadSanitizer, the hostile-input tests and the fuzzers under AddressSanitizer
# with UndefinedBehaviorSanitizer. SLIVVER_SKIP_SANITIZERS=1 leaves them out.
if [ "${SLIVVER_SKIP_SANITIZERS:-0}" != "1" ]; then
    "$SLIVVER_ROOT/scripts/sanitizer-tests.sh"
fi
