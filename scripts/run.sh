#!/usr/bin/env bash
# Starts the application, or explains the command-line tool where no display exists.
set -euo pipefail
build=${1:-build}
if [[ -x "$build/bin/parlune" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
    exec "$build/bin/parlune" "${@:2}"
fi
if [[ -x "$build/bin/parlune" ]]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot open."
else
    echo "The application is not built yet."
fi
if [[ -x "$build/bin/parlune-cli" ]]; then
    echo "Use the command-line tool instead, for example:"
    echo "  $build/bin/parlune-cli transcribe -f txt,srt recording.mp3"
    echo "  $build/bin/parlune-cli --help"
fi
