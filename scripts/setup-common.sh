#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages the build needs
# (only the missing ones) and configures + builds the project in Release.
set -euo pipefail

SLIVVER_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SLIVVER_BUILD_DIR="${SLIVVER_BUILD_DIR:-$SLIVVER_ROOT/build}"

SLIVVER_PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source lv2-dev
    libflac-dev libvorbis-dev libogg-dev libmpg123-dev
    libgtest-dev googletest libbenchmark-dev
    lame xvfb xauth x11-utils xdotool imagemagick
    sordi jalv jackd2 libjack-jackd2-dev qtractor
    clang libclang-rt-14-dev llvm
    ardour
)

install_missing_packages() {
    local missing=()
    for package in "${SLIVVER_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    # jackd2 asks whether JACK may use real-time priority; answer no beforehand
    # (the LV2 test runs its own non-real-time server).
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

configure_and_build() {
    # ccache lets repeated builds (and several build folders) reuse JUCE's compiled modules.
    export CCACHE_BASEDIR="$SLIVVER_ROOT"
    cmake -S "$SLIVVER_ROOT" -B "$SLIVVER_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$SLIVVER_BUILD_DIR" --parallel "$(nproc)"
}
