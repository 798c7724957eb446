#!/usr/bin/env bash
# Parlune against the reference tools, both run in the same session:
#
#   bench/run.sh [all|patches|conversion|transcription|variants|memory|lengths|short|export|exports|startup|library|editor|live]...
#
# Builds what it needs: Parlune's programs in build-bench, and whisper.cpp's
# own whisper-cli and whisper-quantize from the same release, unpatched, the way its
# README builds them (`cmake -B build && cmake --build build --config
# Release`) in bench/out/whisper.cpp; a random-weight model of the base
# architecture quantized to q5_1, and the inputs (espeak-ng speech with pauses
# and tones), all under the git-ignored bench/out. Every figure is the median
# of RUNS runs of each side (default 5; memory: MEMORY_RUNS, default 1, as the
# 2-hour run alone takes minutes); the two sides alternate. THREADS (default
# 2) engine threads on both sides, except where each runs at its defaults.
# PARLUNE_APP names the application for `startup` and `library` (default
# build/bin/parlune). `library` generates (once, in bench/out/library) a
# library of LIBRARY_TASKS (default 1000) finished transcriptions of
# LIBRARY_SEGMENTS (default 1000) segments each, about an hour each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PARLUNE_BENCH_BUILD:-$root/build-bench}"
reference="$root/bench/out/whisper.cpp"
out="$root/bench/out"
runs="${RUNS:-5}"
threads="${THREADS:-2}"
bin="$build/bin"
model="$out/models/ggml-base-q5_1.bin"
vad="$out/models/ggml-silero-v5.1.2.bin"
media="$out/media"
scratch="$out/scratch"
results="$out/results.txt"

log() { printf '%s\n' "$*" | tee -a "$results"; }

# ---------------------------------------------------------------- set-up ----
build_tools() {
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLUNE_BUILD_APP=OFF >/dev/null
    fi
    nice -n 10 cmake --build "$build" -j 2 --target parlune-cli make_test_model \
        parlune-bench-convert parlune-bench-export parlune-bench-logits parlune-bench-library \
        parlune-bench-live parlune-bench-json-export >/dev/null
    # The sections that time Parlune alone need neither the reference nor the models.
    needs_reference || return 0
    # The reference as whisper.cpp's README builds it: its own defaults
    # (Release, shared libraries), only the two programs needed, from the
    # same release without the patches Parlune carries.
    "$root/scripts/fetch-whisper.sh" --unpatched "$out/whisper.cpp-src" >/dev/null
    if [ ! -f "$reference/CMakeCache.txt" ]; then
        cmake -S "$out/whisper.cpp-src" -B "$reference" >/dev/null
    fi
    nice -n 10 cmake --build "$reference" -j 2 --config Release --target whisper-cli whisper-quantize \
        >"$reference/build.log" 2>&1 || { tail -20 "$reference/build.log" >&2; return 1; }
}

make_models() {
    mkdir -p "$out/models"
    if [ ! -f "$model" ]; then
        "$bin/make_test_model" --preset base --seed 1 --out "$out/models/ggml-base-f16.bin" >/dev/null
        "$reference/bin/whisper-quantize" "$out/models/ggml-base-f16.bin" "$model" q5_1 >/dev/null 2>&1
        rm -f "$out/models/ggml-base-f16.bin"
    fi
    if [ ! -f "$vad" ] && [ -f "$root/../shared/testdata/ggml-silero-v5.1.2.bin" ]; then
        cp "$root/../shared/testdata/ggml-silero-v5.1.2.bin" "$vad"
    fi
}

ff() { ffmpeg -nostdin -v error -y "$@"; }

# A minute of speech, pause and tone; longer recordings repeat it.
make_inputs() {
    mkdir -p "$media" "$scratch"
    [ -f "$media/speech-3m.wav" ] && [ -f "$media/quiet-2h.mp3" ] && [ -f "$media/quiet-2h-stereo.mp3" ] && return
    local unit="$scratch/unit"
    espeak-ng -s 150 -w "$unit-a.wav" "The meeting began with a short review of last week's figures. \
Then the team talked about the plans for the coming month, the budget, and who would travel where."
    espeak-ng -s 170 -v en-us -w "$unit-b.wav" "Questions came at the end. Most were about dates, \
a few about money, and one about the coffee machine on the third floor, which still does not work."
    ff -i "$unit-a.wav" -f lavfi -i "anullsrc=r=22050:cl=mono:d=8" -i "$unit-b.wav" \
        -f lavfi -i "sine=f=440:r=22050:d=6" -f lavfi -i "anullsrc=r=22050:cl=mono:d=60" \
        -filter_complex "[3]volume=0.2[t];[0][1][2][t][4]concat=n=5:v=0:a=1,atrim=0:60,aresample=44100" \
        -ac 2 "$unit.wav"
    ff -stream_loop -1 -i "$unit.wav" -t 1800 -c:a pcm_s16le "$scratch/speech-30m.wav"
    ff -i "$scratch/speech-30m.wav" -c:a libmp3lame -b:a 128k "$media/speech-30m.mp3"
    ff -i "$scratch/speech-30m.wav" -c:a aac -b:a 128k "$media/speech-30m.m4a"
    ff -i "$scratch/speech-30m.wav" -f lavfi -i "testsrc=size=320x240:rate=10" -shortest \
        -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k "$media/speech-30m.mp4"
    ff -i "$scratch/speech-30m.wav" -t 180 -ar 16000 -ac 1 -c:a pcm_s16le "$media/speech-3m.wav"
    # Long, mostly quiet recordings: a minute of speech every ten minutes.
    ff -i "$unit-a.wav" -f lavfi -i "anullsrc=r=22050:cl=mono:d=600" -filter_complex \
        "[0][1]concat=n=2:v=0:a=1,atrim=0:600" -ar 16000 -ac 1 "$scratch/quiet-10m.wav"
    for length in 30m:1800 2h:7200; do
        ff -stream_loop -1 -i "$scratch/quiet-10m.wav" -t "${length#*:}" -c:a libmp3lame -b:a 32k \
            "$media/quiet-${length%%:*}.mp3"
    done
    # The same as an interview with one voice per channel: the right one answers 15 s later.
    ff -i "$scratch/quiet-10m.wav" -filter_complex \
        "asplit=2[l][r];[r]adelay=15000[r2];[l][r2]join=inputs=2:channel_layout=stereo,atrim=0:600" \
        "$scratch/quiet-10m-stereo.wav"
    ff -stream_loop -1 -i "$scratch/quiet-10m-stereo.wav" -t 7200 -c:a libmp3lame -b:a 32k "$media/quiet-2h-stereo.mp3"
    rm -f "$unit"*.wav "$scratch/quiet-10m.wav" "$scratch/quiet-10m-stereo.wav" "$scratch/speech-30m.wav"
}

# ------------------------------------------------------------- measuring ----
# time_cmd VAR CMD...: appends the wall seconds of CMD to array VAR.
time_cmd() {
    local -n into=$1
    shift
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$scratch/last.err" || { cat "$scratch/last.err" >&2; return 1; }
    end=$(date +%s%N)
    into+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
}

# peak_rss VAR CMD...: appends the peak resident set of CMD in MB to array VAR.
peak_rss() {
    local -n into=$1
    shift
    /usr/bin/time -v -o "$scratch/time.txt" "$@" >/dev/null 2>"$scratch/last.err" \
        || { cat "$scratch/last.err" >&2; return 1; }
    into+=("$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$scratch/time.txt")")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# A run that fails is logged and left out of the figures.
attempt() {
    local label=$1
    shift
    "$@" || log "(a run of \"$label\" failed with status $?; left out)"
}

# compare LABEL GOAL UNIT "PARLUNE CMD" "REFERENCE CMD" [COLLECTOR]
compare() {
    local label=$1 goal=$2 unit=$3 ours=$4 theirs=$5 collect=${6:-time_cmd}
    local -a a=() b=()
    for ((i = 0; i < runs; i++)); do
        if ((i % 2)); then
            attempt "$label" $collect b bash -c "$theirs"; attempt "$label" $collect a bash -c "$ours"
        else
            attempt "$label" $collect a bash -c "$ours"; attempt "$label" $collect b bash -c "$theirs"
        fi
    done
    local ma mb r
    ma=$(median "${a[@]}")
    mb=$(median "${b[@]}")
    r=$(ratio "$ma" "$mb")
    log "$(printf '%-44s Parlune %9s %s  reference %9s %s  ratio %s (goal <= %s)  [%s | %s]' \
        "$label" "$ma" "$unit" "$mb" "$unit" "$r" "$goal" "${a[*]}" "${b[*]}")"
}

cli() { echo "'$bin/parlune-cli' transcribe -l en -t $threads --model '$model' -o '$scratch' -f txt $*"; }
whisper() { echo "'$reference/bin/whisper-cli' -m '$model' -l en -t $threads -bs 1 -bo 5 -np -otxt -of '$scratch/reference' $*"; }
# Each at its own thread count: Parlune's command line takes every core up to
# eight, whisper-cli min(4, cores). Both decode greedily, best of 5.
cli_defaults() { echo "'$bin/parlune-cli' transcribe -l en --model '$model' -o '$scratch' -f txt $*"; }
whisper_defaults() { echo "'$reference/bin/whisper-cli' -m '$model' -l en -bs 1 -bo 5 -np -otxt -of '$scratch/reference' $*"; }
to_wav() { echo "ffmpeg -nostdin -v error -y -i '$1' -ar 16000 -ac 1 -c:a pcm_s16le '$2'"; }

# ------------------------------------------------------------ benchmarks ----
bench_conversion() {
    log "## Conversion to 16 kHz mono WAV (30-minute recordings), wall time"
    for kind in mp3 m4a mp4; do
        local input="$media/speech-30m.$kind"
        compare "conversion $kind" 1.0 s "TMPDIR='$scratch' '$bin/parlune-bench-convert' '$input'" \
            "$(to_wav "$input" "$scratch/reference.wav")"
    done
}

bench_transcription() {
    local wav="$media/speech-3m.wav"
    log "## Transcription of 3 minutes of speech, base architecture q5_1, greedy best of 5"
    compare "no VAD, $threads threads each" 1.00 s "$(cli --no-vad "'$wav'")" "$(whisper "'$wav'")"
    if [ ! -f "$vad" ]; then
        log "(no Silero model: the comparisons with voice-activity detection are skipped)"
        return
    fi
    compare "VAD, $threads threads each" 0.80 s "$(cli --vad-model "'$vad'" "'$wav'")" \
        "$(whisper --vad -vm "'$vad'" "'$wav'")"
    compare "VAD, each at its default threads" 1.00 s "$(cli_defaults --vad-model "'$vad'" "'$wav'")" \
        "$(whisper_defaults --vad -vm "'$vad'" "'$wav'")"
}

bench_memory() {
    [ -f "$vad" ] || { log "(no Silero model: memory comparison skipped)"; return; }
    log "## Peak resident memory, mostly quiet recordings with VAD"
    local -a theirs=() p30=() p2h=() stereo=() speakers=()
    for ((i = 0; i < ${MEMORY_RUNS:-1}; i++)); do
        attempt "2 hours, whisper-cli" peak_rss theirs bash -c "$(whisper --vad -vm "'$vad'" "'$media/quiet-2h.mp3'")"
        attempt "2 hours" peak_rss p2h bash -c "$(cli --vad-model "'$vad'" "'$media/quiet-2h.mp3'")"
        attempt "30 minutes" peak_rss p30 bash -c "$(cli --vad-model "'$vad'" "'$media/quiet-30m.mp3'")"
        attempt "2 hours stereo" peak_rss stereo bash -c "$(cli --vad-model "'$vad'" "'$media/quiet-2h-stereo.mp3'")"
        attempt "2 hours stereo, speakers" peak_rss speakers \
            bash -c "$(cli --vad-model "'$vad'" --speakers channels "'$media/quiet-2h-stereo.mp3'")"
    done
    local m30 m2 mt
    m30=$(median "${p30[@]}"); m2=$(median "${p2h[@]}"); mt=$(median "${theirs[@]}")
    log "$(printf '%-44s Parlune %9s MB  reference %9s MB  ratio %s (goal <= 0.30)' \
        "2 hours MP3" "$m2" "$mt" "$(ratio "$m2" "$mt")")"
    log "Parlune peak: 30 min $m30 MB, 2 h $m2 MB; 2 h / 30 min $(ratio "$m2" "$m30") (goal within 0.90-1.10)"
    local ms msp
    ms=$(median "${stereo[@]}"); msp=$(median "${speakers[@]}")
    log "2 h stereo: $ms MB, speakers by channel $msp MB; ratio $(ratio "$msp" "$ms") (goal <= 1.10)"
}

# Peak resident memory at every length, with and without detection, side by
# side with whisper-cli on the same file: 30 s, 3 and 30 minutes of the
# speech recording as 16 kHz WAV (both read the same samples), and the
# mostly quiet 2-hour MP3. RUNS alternating pairs up to 3 minutes,
# MEMORY_RUNS (default 1) for the long ones; PIN_CORES (default 0,1) pins both.
bench_lengths() {
    local speech="$media/speech-30m-16k.wav"
    [ -f "$speech" ] || ff -i "$media/speech-30m.mp3" -ar 16000 -ac 1 -c:a pcm_s16le "$speech"
    [ -f "$media/speech-30s.wav" ] || ff -i "$speech" -t 30 -c:a pcm_s16le "$media/speech-30s.wav"
    [ -f "$media/speech-3m-16k.wav" ] || ff -i "$speech" -t 180 -c:a pcm_s16le "$media/speech-3m-16k.wav"
    local pin="taskset -c ${PIN_CORES:-0,1}" saved=$runs input length
    log "## Peak resident memory by length, MB (goal: <= whisper-cli's; 30 min <= 2 h)"
    for input in 30s:speech-30s.wav 3min:speech-3m-16k.wav 30min:speech-30m-16k.wav 2h:quiet-2h.mp3; do
        length=${input%%:*}
        case $length in 30min | 2h) runs=${MEMORY_RUNS:-1} ;; *) runs=$saved ;; esac
        compare "$length, no VAD" 1.00 MB "$pin $(cli --no-vad "'$media/${input#*:}'")" \
            "$pin $(whisper "'$media/${input#*:}'")" peak_rss
        [ -f "$vad" ] && compare "$length, VAD" 1.00 MB "$pin $(cli --vad-model "'$vad'" "'$media/${input#*:}'")" \
            "$pin $(whisper --vad -vm "'$vad'" "'$media/${input#*:}'")" peak_rss
    done
    runs=$saved
}

# Short runs, where start-up counts (a second of speech, pinned to PIN_CORES),
# and 3 and 30 minutes at 4 threads on 4 cores; both tools pinned to
# PIN4_CORES (default 0-3), which must be free for those rows to mean anything.
bench_short() {
    local speech="$media/speech-30m-16k.wav" pin="taskset -c ${PIN_CORES:-0,1}" pin4="taskset -c ${PIN4_CORES:-0-3}"
    [ -f "$speech" ] || ff -i "$media/speech-30m.mp3" -ar 16000 -ac 1 -c:a pcm_s16le "$speech"
    [ -f "$media/speech-1s.wav" ] || ff -i "$speech" -ss 0.5 -t 1 -c:a pcm_s16le "$media/speech-1s.wav"
    log "## Short runs and 4 threads, wall time"
    compare "1 s of speech, no VAD, $threads threads" 1.05 s "$pin $(cli --no-vad "'$media/speech-1s.wav'")" \
        "$pin $(whisper "'$media/speech-1s.wav'")"
    local wav length saved=$threads
    threads=4
    for wav in "3 min:$media/speech-3m.wav" "30 min:$speech"; do
        length=${wav%%:*}
        wav=${wav#*:}
        compare "$length, no VAD, 4 threads on 4 cores" 1.00 s "$pin4 $(cli --no-vad "'$wav'")" \
            "$pin4 $(whisper "'$wav'")"
        [ -f "$vad" ] && compare "$length, VAD, 4 threads on 4 cores" 1.00 s \
            "$pin4 $(cli --vad-model "'$vad'" "'$wav'")" "$pin4 $(whisper --vad -vm "'$vad'" "'$wav'")"
    done
    threads=$saved
}

# Saved transcriptions of 1,000, 10,000 and 100,000 segments (about 1, 10
# and 100 hours, a token a word) exported by parlune-cli's own code, one
# format per process: as it reads and writes them now (after) and as it did
# (before: the file read and parsed whole, every token decoded; the json
# written indented with widened floats). Medians of RUNS alternating pairs.
bench_exports() {
    local folder="$out/exports" n format side
    mkdir -p "$folder/out"
    log "## Export of saved transcriptions, one format per process: before and after (median time, median peak)"
    log "$(printf '%-9s %-10s %10s %10s %8s %10s %10s %8s' segments format 'before s' 'after s' ratio \
        'before MB' 'after MB' ratio)"
    for n in 1000 10000 100000; do
        [ -f "$folder/after-$n.json" ] || "$bin/parlune-bench-json-export" make "$n" "$folder" >/dev/null
        log "(json of $n segments: before $(du -m "$folder/before-$n.json" | cut -f1) MB, after $(du -m "$folder/after-$n.json" | cut -f1) MB)"
        for format in txt paragraph srt vtt sbv csv html pdf json; do
            local -a tb=() ta=() mb=() ma=()
            for ((i = 0; i < runs; i++)); do
                for side in $( ((i % 2)) && echo after before || echo before after); do
                    local line
                    line=$("$bin/parlune-bench-json-export" "$side" "$format" "$folder/$side-$n.json" "$folder/out") ||
                        { log "(a $side run of $format, $n segments, failed; left out)"; continue; }
                    if [ "$side" = before ]; then
                        tb+=("${line% *}"); mb+=("$(( ${line#* } / 1024 ))")
                    else
                        ta+=("${line% *}"); ma+=("$(( ${line#* } / 1024 ))")
                    fi
                done
            done
            local b a pb pa
            b=$(median "${tb[@]}"); a=$(median "${ta[@]}"); pb=$(median "${mb[@]}"); pa=$(median "${ma[@]}")
            log "$(printf '%-9s %-10s %10.3f %10.3f %8s %10s %10s %8s' "$n" "$format" "$b" "$a" "$(ratio "$a" "$b")" \
                "$pb" "$pa" "$(ratio "$pa" "$pb")")"
        done
    done
    rm -rf "$folder/out"
}

bench_export() {
    log "## Export of a 10,000-segment transcription (goal: all eight items under 1 s)"
    "$bin/parlune-bench-export" 10000 "$runs" 2>/dev/null | tee -a "$results"
}

# Correcting a 20,000-segment transcription with the screen's editor, which
# comes with the application's tree.
bench_editor() {
    local app="${PARLUNE_APP:-$root/build/bin/parlune}" screens
    [ -x "$app" ] || { log "(no application at $app: the editor is skipped; build it with make build)"; return; }
    screens="$(dirname "$app")"
    nice -n 10 cmake --build "$screens/.." -j 2 --target parlune-bench-editor >/dev/null
    mkdir -p "$scratch/editor"
    log "## Correcting a 20,000-segment transcription (goals: open <= 0.3 s, an edit <= 0.05 s, replace all <= 0.5 s)"
    taskset -c 0,1 "$screens/parlune-bench-editor" "$scratch/editor" "$runs" 20000 2>/dev/null | tee -a "$results"
    rm -rf "$scratch/editor"
}

# From launch to the first frame the scene graph renders, the engine loaded
# (the queue loads the model before the window shows).
bench_startup() {
    local app="${PARLUNE_APP:-$root/build/bin/parlune}"
    [ -x "$app" ] || { log "(no application at $app: start-up skipped; build it with make build)"; return; }
    local models="$scratch/app-models"
    mkdir -p "$models"
    ln -sf "$model" "$models/ggml-base-q5_1.bin"
    [ -f "$vad" ] && ln -sf "$vad" "$models/ggml-silero-v5.1.2.bin"
    log "## Start-up of $app to its first frame, model loaded (Xvfb)"
    local -a t=()
    for ((i = 0; i < runs; i++)); do
        t+=("$(xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/bench/first-frame.sh" "$app" "$models")")
    done
    log "$(printf '%-44s %s s  [%s]' "first frame" "$(median "${t[@]}")" "${t[*]}")"
}

# The library at a daily user's size: the application's start with it, a
# search after each keystroke, a transcription opened, a 2-hour one stored
# (the main thread's part), and the file against the same as json.
bench_library() {
    local tasks="${LIBRARY_TASKS:-1000}" segments="${LIBRARY_SEGMENTS:-1000}"
    local data="$out/library/$tasks-$segments" file
    file="$data/Parlune/library.sqlite"
    if [ ! -f "$data/sizes.txt" ]; then
        rm -rf "$data"
        mkdir -p "$data/Parlune"
        "$bin/parlune-bench-library" generate "$file" "$tasks" "$segments" >"$data/sizes.txt" 2>/dev/null
    fi
    local library json
    library=$(awk '/library-bytes/ { print $2 }' "$data/sizes.txt")
    json=$(awk '/json-bytes/ { print $2 }' "$data/sizes.txt")
    log "## The library: $tasks transcriptions of $segments segments"
    log "$(printf '%-44s %s MB  as json %s MB  ratio %s (goal <= 2)' "size on disk" \
        "$((library / 1000000))" "$((json / 1000000))" "$(ratio "$library" "$json")")"
    "$bin/parlune-bench-library" load "$file" "$runs" 2>/dev/null | sed 's/^/read the list: /' | tee -a "$results"
    "$bin/parlune-bench-library" open "$file" "$runs" 2>/dev/null | sed 's/$/ s (goal <= 0.2)/' | tee -a "$results"
    "$bin/parlune-bench-library" store "$file" "$runs" 2000 2>/dev/null | sed 's/$/ s (goal <= 0.05)/' \
        | tee -a "$results"
    log "keystroke to the first answer (goal <= 0.1 s):"
    "$bin/parlune-bench-library" search "$file" "$runs" budget Müller zzz 2>/dev/null | tee -a "$results"
    # The same after the page cache is dropped, where the machine lets us.
    if sync && echo 3 2>/dev/null >/proc/sys/vm/drop_caches; then
        "$bin/parlune-bench-library" search "$file" 1 b 2>/dev/null | sed 's/^/cold: /' | tee -a "$results"
    fi
    local app="${PARLUNE_APP:-$root/build/bin/parlune}"
    [ -x "$app" ] || { log "(no application at $app: the list and its start with the library are skipped)"; return; }
    # The list models come with the application's tree.
    local screens
    screens="$(dirname "$app")"
    nice -n 10 cmake --build "$screens/.." -j 2 --target parlune-bench-library >/dev/null
    log "keystroke to the main list showing its hits (goal <= 0.1 s):"
    QT_QPA_PLATFORM=offscreen "$screens/parlune-bench-library" search-list "$file" "$runs" budget zz 2>/dev/null \
        | tee -a "$results"
    local models="$scratch/app-models"
    local -a t=()
    mkdir -p "$models"
    ln -sf "$model" "$models/ggml-base-q5_1.bin"
    for ((i = 0; i < runs; i++)); do
        t+=("$(XDG_DATA_HOME="$data" xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/bench/first-frame.sh" \
            "$app" "$models")")
    done
    log "$(printf '%-44s %s s  [%s] (goal <= 1.0)' "first frame with the library" "$(median "${t[@]}")" "${t[*]}")"
}

# Live transcription with the recording fed at the pace of real time (base
# q5_1, THREADS engine threads, pinned to two cores): how soon each sentence
# is committed after it ends (goal <= 3 s), and whether the engine keeps up.
# No reference: whisper.cpp's streaming example needs SDL and a device.
bench_live() {
    local sentences=("The meeting began with a short review of last week's figures."
        "Then the team talked about the plans for the coming month."
        "Questions came at the end, most of them about dates."
        "A few were about money, and one about the coffee machine."
        "The machine on the third floor still does not work."
        "Everybody agreed to meet again next Tuesday morning.")
    local parts=() ends=() at=0 i=0 length
    for sentence in "${sentences[@]}"; do
        espeak-ng -s 160 -w "$scratch/live-$i.wav" "$sentence"
        # The spoken part only: its end is the sentence's end; then a pause of 1.5 s.
        sox "$scratch/live-$i.wav" -r 16000 -c 1 -b 16 "$scratch/live-$i-trim.wav" \
            reverse silence 1 0.02 0.5% reverse
        length=$(soxi -D "$scratch/live-$i-trim.wav")
        at=$(awk -v a="$at" -v l="$length" 'BEGIN { printf "%.3f", a + l }')
        ends+=("$at")
        sox "$scratch/live-$i-trim.wav" "$scratch/live-$i-pad.wav" pad 0 1.5
        at=$(awk -v a="$at" 'BEGIN { printf "%.3f", a + 1.5 }')
        parts+=("$scratch/live-$i-pad.wav")
        i=$((i + 1))
    done
    sox "${parts[@]}" -t f32 "$scratch/live.f32"
    log "## Live transcription: ${#sentences[@]} sentences fed in real time, $threads threads on 2 cores"
    for ((r = 0; r < runs; r++)); do
        taskset -c 0,1 "$bin/parlune-bench-live" "$model" "$vad" "$scratch/live.f32" "$threads" "${ends[@]}" \
            2>/dev/null | tail -1 | sed 's/$/ (goal: median and largest <= 3 s)/' | tee -a "$results"
    done
    rm -f "$scratch"/live*
}

# Parlune's engine (its patches, its build) must compute what whisper.cpp
# computes: the same probe linked against each, every logit compared bit
# for bit.
bench_patches() {
    log "## Parlune's engine against whisper.cpp's own build: logits bit for bit"
    ff -i "$media/speech-3m.wav" -t 95 -f f32le -ar 16000 -ac 1 "$scratch/probe.f32"
    local sources="$out/whisper.cpp-src"
    g++ -std=c++17 -O1 "$root/bench/LogitsProbe.cpp" -I"$sources/include" -I"$sources/ggml/include" \
        -L"$reference/bin" -Wl,-rpath,"$reference/bin" -lwhisper -lggml -o "$scratch/probe-reference"
    "$bin/parlune-bench-logits" "$model" "$scratch/probe.f32" >"$scratch/probe-parlune.txt"
    "$scratch/probe-reference" "$model" "$scratch/probe.f32" >"$scratch/probe-reference.txt"
    if cmp -s "$scratch/probe-parlune.txt" "$scratch/probe-reference.txt"; then
        log "identical: $(tail -1 "$scratch/probe-parlune.txt")"
    else
        log "DIFFERENT:"
        diff "$scratch/probe-parlune.txt" "$scratch/probe-reference.txt" | tee -a "$results"
        return 1
    fi
}

# The engine's CPU path with its back ends as run-time modules (the best CPU
# variant chosen at start) against the build this tree had before: ggml
# linked in statically and compiled for this machine's own processor
# (GGML_NATIVE), built from the commit where run-time back ends began
# (NATIVE_COMMIT, default: where this branch left main). Both transcribe on
# the CPU; the GPU is not timed: the Vulkan device of these machines
# (lavapipe) computes on the processor too.
native_build() {
    local commit="${NATIVE_COMMIT:-$(git -C "$root" merge-base HEAD main)}"
    local sources="$out/native-src" tree="$out/native-build"
    if [ "$(cat "$sources/.commit" 2>/dev/null)" != "$commit" ]; then
        rm -rf "$sources" "$tree"
        mkdir -p "$sources"
        git -C "$root" archive "$commit" | tar -x -C "$sources"
        echo "$commit" >"$sources/.commit"
    fi
    "$sources/scripts/fetch-whisper.sh" >/dev/null
    if [ ! -f "$tree/build.ninja" ]; then
        cmake -S "$sources" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLUNE_BUILD_APP=OFF \
            -DPARLUNE_BUILD_TESTS=OFF >/dev/null
    fi
    nice -n 10 cmake --build "$tree" -j 2 --target parlune-cli >"$tree/build.log" 2>&1 \
        || { tail -20 "$tree/build.log" >&2; return 1; }
    echo "$tree/bin/parlune-cli"
}

bench_variants() {
    local wav="$media/speech-3m.wav" native
    native=$(native_build)
    log "## CPU path: run-time back-end modules against the native build, 3 minutes of speech, base q5_1"
    log "(the variant chosen here: $("$bin/parlune-cli" -v devices 2>&1 >/dev/null | sed -n 's/.*Engine back ends: \([^,]*\),.*/\1/p'))"
    compare "no VAD, $threads threads, CPU" 1.02 s "$(cli --device cpu --no-vad "'$wav'")" \
        "'$native' transcribe -l en -t $threads --model '$model' -o '$scratch' -f txt --no-vad '$wav'"
}

# ------------------------------------------------------------------ main ----
what=("$@")
[ ${#what[@]} -gt 0 ] || what=(all)
[ "${what[0]}" = all ] && what=(patches conversion transcription variants memory lengths short export exports startup library editor live)
needs_reference() {
    local w
    for w in "${what[@]}"; do
        case "$w" in export | exports) ;; *) return 0 ;; esac
    done
    return 1
}
mkdir -p "$out"
build_tools
if needs_reference; then
    make_models
    make_inputs
fi
log ""
log "# $(date -u +%Y-%m-%dT%H:%MZ) on $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
for w in "${what[@]}"; do
    "bench_$w"
done
rm -rf "$scratch"/*.txt "$scratch"/*.wav "$scratch"/*.f32 "$scratch"/probe-* "$scratch/app-models"
