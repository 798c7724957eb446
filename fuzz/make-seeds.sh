#!/usr/bin/env bash
# Writes the fuzzers' seed corpora into DIR (default build-fuzz/seeds): tiny
# media files made with ffmpeg, whose first byte picks the extension the media
# fuzzer gives them, plus the text seeds kept in fuzz/seeds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../build-fuzz/seeds}"
mkdir -p "$out/media" "$out/plist" "$out/source_audio" "$out/transcription_json"
cp "$here"/seeds/plist/* "$here/../resources/DefaultSettings.plist" "$out/plist/"
cp "$here"/seeds/source_audio/* "$out/source_audio/"
cp "$here"/seeds/transcription_json/* "$out/transcription_json/"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tone=(-nostdin -v error -y -f lavfi -i "sine=f=440:r=8000:d=0.15")
movie=(-f lavfi -i "testsrc=size=16x16:rate=5:d=0.2" -c:v mpeg4)
# index of the extension in fuzz_media.cpp, file, encoder options
make() {
    local index=$1 name=$2; shift 2
    ffmpeg "${tone[@]}" "$@" "$work/$name"
    { printf "\\$(printf '%03o' "$index")"; cat "$work/$name"; } > "$out/media/$name"
}
make 0 s16.wav -c:a pcm_s16le
make 0 u8-stereo.wav -ac 2 -c:a pcm_u8
make 1 tone.mp3 -c:a libmp3lame -b:a 8k
make 2 tone.m4a -c:a aac -b:a 8k
make 3 tone.caf -c:a alac
make 4 tone.aac -c:a aac -b:a 8k -f adts
make 5 tone.ogg -c:a libvorbis
make 5 opus.ogg -c:a libopus -ar 48000
make 6 clip.mp4 "${movie[@]}" -c:a aac -b:a 8k -shortest
make 7 clip.mov "${movie[@]}" -c:a pcm_s16le -shortest
echo "seeds in $out"
