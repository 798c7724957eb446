#!/usr/bin/env bash
# Checks tools/make_test_model.cpp against a whisper.cpp build.
#
#   tools/check_make_test_model.sh WHISPER_CLI AUDIO.wav [VAD_MODEL]
#
# Builds the generator, writes a small model twice (must be byte-identical for
# one seed and differ for another), then transcribes AUDIO with whisper-cli in
# several configurations.  Each run must print exactly one " Parlune" segment
# per 30 s of (speech) audio, starting at a window boundary, with no
# temperature fallback.  Set BASE=1 to check the base preset and its q5_1
# quantization too (needs whisper-quantize next to whisper-cli).
set -euo pipefail

cli=${1:?usage: $0 WHISPER_CLI AUDIO.wav [VAD_MODEL]}
audio=${2:?usage: $0 WHISPER_CLI AUDIO.wav [VAD_MODEL]}
vad=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

${CXX:-g++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$work/make_test_model" "$here/make_test_model.cpp"
gen="$work/make_test_model"

out=$("$gen" --out "$work/a.bin" --seed 11)
[[ $(wc -l <<<"$out") -eq 1 ]] || fail "expected one summary line, got: $out"
"$gen" --out "$work/b.bin" --seed 11 >/dev/null
"$gen" --out "$work/c.bin" --seed 12 >/dev/null
cmp -s "$work/a.bin" "$work/b.bin" || fail "same seed gave different files"
cmp -s "$work/a.bin" "$work/c.bin" && fail "different seeds gave identical files"
if "$gen" --out "$work/no/such/dir/x.bin" 2>/dev/null >/dev/null; then fail "unwritable output accepted"; fi

# transcribe MODEL ARGS... : every output line must be "[hh:mm:ss.000 --> ...]   Parlune"
transcribe() {
    local model=$1; shift
    local log="$work/log" txt
    txt=$("$cli" -m "$model" -f "$audio" -t 2 "$@" 2>"$log") || fail "whisper-cli failed ($*): $(tail -3 "$log")"
    grep -q 'fallbacks = *0 p / *0 h' "$log" || fail "temperature fallback ($*): $(grep fallbacks "$log")"
    txt=$(grep -v '^$' <<<"$txt" || true)
    [[ -n $txt ]] || fail "no segments ($*)"
    while IFS= read -r line; do
        [[ $line =~ ^\[[0-9:.]+\ --\>\ [0-9:.]+\]\ +Parlune$ ]] || fail "unexpected line ($*): '$line'"
    done <<<"$txt"
    echo "$txt"
}

check_model() {
    local m=$1
    # whisper.cpp decodes a window at every 30 s step that leaves > 100 ms of audio
    local dur n_windows
    dur=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$audio" 2>/dev/null || echo 0)
    n_windows=$(awk -v d="$dur" 'BEGIN { cs = int(d * 100 + 0.5); n = 0; for (s = 0; s + 10 < cs; s += 3000) n++; print n }')
    for args in "" "-bs 1" "-l auto" "-l de -bs 1" "-tr"; do
        # shellcheck disable=SC2086
        txt=$(transcribe "$m" $args)
        if [[ $n_windows -gt 0 ]]; then
            [[ $(wc -l <<<"$txt") -eq $n_windows ]] || fail "expected $n_windows segments ($args), got: $txt"
        fi
        # without VAD every segment starts on a 30 s window boundary and lasts 1 s
        while IFS= read -r line; do
            [[ $line =~ ^\[([0-9]+):([0-9]+):([0-9]+)\.000\ --\>\ ([0-9]+):([0-9]+):([0-9]+)\.000\] ]] || fail "times ($args): $line"
            local t0=$((10#${BASH_REMATCH[1]} * 3600 + 10#${BASH_REMATCH[2]} * 60 + 10#${BASH_REMATCH[3]}))
            local t1=$((10#${BASH_REMATCH[4]} * 3600 + 10#${BASH_REMATCH[5]} * 60 + 10#${BASH_REMATCH[6]}))
            (( t0 % 30 == 0 && t1 == t0 + 1 )) || fail "segment not [30k, 30k+1] ($args): $line"
        done <<<"$txt"
    done
    if [[ -n $vad ]]; then
        transcribe "$m" --vad --vad-model "$vad" >/dev/null
    fi
    echo "ok: $(basename "$m")"
}

check_model "$work/a.bin"
"$gen" --out "$work/v.bin" --vocab "$work/c.bin" >/dev/null
cmp -s <(head -c 300000 "$work/v.bin") <(head -c 300000 "$work/c.bin") || fail "--vocab did not copy filters and vocabulary"

if [[ ${BASE:-0} == 1 ]]; then
    quant="$(dirname "$cli")/whisper-quantize"
    "$gen" --out "$work/base.bin" --preset base >/dev/null
    "$quant" "$work/base.bin" "$work/base-q5_1.bin" q5_1 >/dev/null 2>&1 || fail "whisper-quantize q5_1 failed"
    check_model "$work/base.bin"
    check_model "$work/base-q5_1.bin"
fi
echo "all checks passed"
