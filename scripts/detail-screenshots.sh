#!/usr/bin/env bash
# Screenshots of the transcription screen in each of its states, under Xvfb:
#   scripts/detail-screenshots.sh [BUILD_DIR]   (default: build)
# Writes screenshots/detail-*.png. Settings go to a scratch folder, never to
# the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
tool="$build_dir/bin/parlune-detail-screenshots"
cmake --build "$build_dir" --target parlune-detail-screenshots >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p screenshots
# The task's media file: a few seconds of tone, so the excerpt controls are live.
sox -n -r 16000 -c 1 "$scratch/Interview 3.wav" synth 60 sine 440 vol 0.2

shoot() {
    local scene=$1 size=$2
    XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$tool" --scene "$scene" --size "$size" --audio "$scratch/Interview 3.wav" \
        --out "screenshots/detail-$scene.png" 2> >(grep -v -e ALSA -e 'AL lib' -e PulseAudio -e 'Failed to connect' >&2)
    echo "screenshots/detail-$scene.png"
}

shoot text 1024x768
shoot paragraph 1024x768
shoot nospeech 1024x768
shoot regular 1024x768
shoot compact 390x844
shoot export 1024x768
