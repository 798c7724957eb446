#!/usr/bin/env bash
# first-frame.sh APP MODELS_DIR: prints the seconds from launching APP to the
# first frame its scene graph renders, then stops it. Runs inside a display.
set -uo pipefail
app=$1
export PARLUNE_MODELS_DIR=$2
export QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true"
export XDG_CONFIG_HOME="$(mktemp -d)"
# A library of the caller's (bench/run.sh library), else none of the user's.
export XDG_DATA_HOME="${XDG_DATA_HOME:-$XDG_CONFIG_HOME}"
start=$(date +%s%N)
coproc APP { exec "$app" 2>&1; }
while IFS= read -r line <&"${APP[0]}"; do
    # The threaded loop logs "frame rendered", the basic one "Frame rendered";
    # render=-1 is a sync before the window is exposed, with nothing drawn.
    case $line in
    *"render=-1"*) ;;
    *"rame rendered"*)
        now=$(date +%s%N)
        awk -v a="$start" -v b="$now" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
        break
        ;;
    esac
done
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null
rm -rf "$XDG_CONFIG_HOME"
