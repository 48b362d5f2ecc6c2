#!/usr/bin/env bash
# Installs what is missing, builds in Release, installs the plug-ins for the
# current user and renders a demo.  ./run.sh --gui also opens the standalone app.
set -euo pipefail
source "$(dirname "$0")/scripts/setup-common.sh"

open_gui=0
for arg in "$@"; do
    [ "$arg" = "--gui" ] && open_gui=1
done

install_missing_packages
configure_and_build -DSLIVVER_BUILD_TESTS=OFF

artefacts="$SLIVVER_BUILD_DIR/Slivver_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap"
rm -rf "$HOME/.vst3/Slivver.vst3" "$HOME/.lv2/Slivver.lv2" "$HOME/.clap/Slivver.clap"
cp -R "$artefacts/VST3/Slivver.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Slivver.lv2" "$HOME/.lv2/"
cp "$artefacts/CLAP/Slivver.clap" "$HOME/.clap/"
echo "Installed VST3: $HOME/.vst3/Slivver.vst3"
echo "Installed LV2:  $HOME/.lv2/Slivver.lv2"
echo "Installed CLAP: $HOME/.clap/Slivver.clap"
echo "Standalone app: $artefacts/Standalone/Slivver"

# Four bars of the shipped demo loops (tools/make-demo-loops made them), default seed.
demo_out="$SLIVVER_ROOT/out/slivver-demo.wav"
"$SLIVVER_BUILD_DIR/tools/slivver-render" \
    "$SLIVVER_ROOT/demo/drums_120bpm.wav" "$SLIVVER_ROOT/demo/bass_100bpm.wav" --out "$demo_out"
echo "Demo render:    $demo_out"

if [ "$open_gui" = 1 ]; then
    if [ -z "${DISPLAY:-}" ]; then
        echo "No display: tools/screenshot-standalone.sh saves a picture of the window instead." >&2
        exit 1
    fi
    exec "$artefacts/Standalone/Slivver"
fi
