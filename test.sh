#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs every test.
set -euo pipefail
source "$(dirname "$0")/scripts/setup-common.sh"

install_missing_packages
configure_and_build

cd "$SLIVVER_BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
