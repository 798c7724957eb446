#!/usr/bin/env bash
# Screenshots of the transcription screen in each of its states, under Xvfb:
#   scripts/detail-screenshots.sh [BUILD_DIR] [LOCALE]   (default: build, en)
# Writes screenshots/detail-*.png. Settings go to a scratch folder, never to
# the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
locale=${2:-en}
tool="$build_dir/bin/parlune-detail-screenshots"
cmake --build "$build_dir" --target parlune-detail-screenshots >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p screenshots
# The task's media file: a few seconds of tone, so the excerpt controls are live.
sox -n -r 16000 -c 1 "$scratch/Interview 3.wav" synth 60 sine 440 vol 0.2

shoot() {
    local scene=$1 size=$2 out="screenshots/detail-$1-$2-$locale.png"
    XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch" \
        xvfb-run -a -s "-screen 0 2000x1200x24" \
        "$tool" --scene "$scene" --size "$size" --audio "$scratch/Interview 3.wav" \
        --locale "$locale" --out "$out" 2> >(grep -v -e ALSA -e 'AL lib' -e PulseAudio -e 'Failed to connect' >&2)
    echo "$out"
}

for size in 1024x768 1920x1080; do
    shoot text $size
    shoot paragraph $size
    shoot nospeech $size
    shoot regular $size
    shoot speakers $size
    shoot export $size
done
shoot compact 390x844
shoot compact 400x800
shoot export 400x800
