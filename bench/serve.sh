#!/usr/bin/env bash
# The local service against the command it shares its engine with: the same
# file transcribed RUNS times (default 9) by `parlune-cli transcribe -o -`
# (a process that loads the model for each file) and by a POST to one
# running `parlune-cli serve` (which loaded it once), the two alternating.
# Prints the medians and their ratio, service / transcribe.
#
#   bench/serve.sh [BUILD_DIR] [MODEL] [MEDIA]
#
# Defaults: build, the build's random-weight test model, and a 30-second tone
# written into bench/out/serve.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
model="${2:-$build/test-models/ggml-small-random.bin}"
out="$root/bench/out/serve"
media="${3:-$out/tone.wav}"
runs="${RUNS:-9}"
threads="${THREADS:-2}"
cli="$build/bin/parlune-cli"
mkdir -p "$out"
if [ ! -f "$media" ]; then
    python3 - "$media" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(16000)
    period = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 16000))) for i in range(160))
    out.writeframes(period * 3000)
PY
fi
export TMPDIR="$out" PARLUNE_MODELS_DIR="$out/no-models"
"$cli" -q serve --listen 127.0.0.1:0 --model "$model" --no-vad -t "$threads" >"$out/address" &
server=$!
trap 'kill -TERM $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$out/address" ] && break; sleep 0.1; done
url="$(cat "$out/address")"

seconds() { python3 -c 'import sys, time; t = time.monotonic(); import subprocess; subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL); print(time.monotonic() - t)' "$@"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$out/transcribe.txt"
: >"$out/service.txt"
for _ in $(seq "$runs"); do
    seconds "$cli" -q transcribe -o - -f txt --model "$model" --no-vad -t "$threads" "$media" >>"$out/transcribe.txt"
    seconds curl -sf "$url/v1/audio/transcriptions" -F "file=@$media" -F response_format=text >>"$out/service.txt"
done
transcribe=$(median <"$out/transcribe.txt")
service=$(median <"$out/service.txt")
printf 'service: transcribe %.3f s, service %.3f s per request, ratio %.2f (median of %d, alternating)\n' \
    "$transcribe" "$service" "$(python3 -c "print($service / $transcribe)")" "$runs"
