#!/usr/bin/env bash
# Builds the Debian package from a build tree, has lintian judge it (no
# errors allowed), and installs it with apt into a fresh Debian 12 root made
# by debootstrap from Debian's registry, where apt resolves its Depends. In
# that root, which has nothing but the package and what it depends on:
# parlune-cli --version, a transcription with a generated model, parlune
# --version, and the window on the offscreen platform until it lists a file.
# Everything it makes stays in BUILD_DIR/package (debootstrap's downloads
# too, so that a second run fetches less); it needs root.
#   scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root_dir/build}" && pwd)
work=$build/package
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
start=$(date +%s)
step() { echo "== package check: $1 (at $(($(date +%s) - start)) s)"; }

[[ $(id -u) -eq 0 ]] || { echo "check-package.sh needs root (debootstrap, chroot)" >&2; exit 1; }

step "cpack"
rm -f "$work"/parlune_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/parlune_*.deb)
echo "$deb ($(du -k "$deb" | cut -f1) kB)"

step "lintian"
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb"

step "debootstrap"
chroot_dir=$work/root
cleanup() {
    if mountpoint -q "$chroot_dir/proc"; then umount "$chroot_dir/proc"; fi
    if [[ -n ${window_pid:-} ]]; then kill "$window_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if mountpoint -q "$chroot_dir/proc"; then umount "$chroot_dir/proc"; fi
rm -rf "$chroot_dir"
mkdir -p "$work/debootstrap-cache"
debootstrap --variant=minbase --cache-dir="$work/debootstrap-cache" bookworm "$chroot_dir" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }

step "apt-get install"
mkdir -p "$chroot_dir/check/models"
cp "$deb" "$chroot_dir/check/"
cp "$build/test-models/ggml-small-random.bin" "$chroot_dir/check/models/ggml-base-q5_1.bin"
sox -n -r 16000 -c 1 "$chroot_dir/check/tone.wav" synth 1 sine 300
mount -t proc proc "$chroot_dir/proc"
in_root() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/check LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "/check/$(basename "$deb")" >"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log" >&2; exit 1; }

step "run"
in_root parlune-cli --version
in_root env OMP_THREAD_LIMIT=1 parlune-cli transcribe -q -m /check/models/ggml-base-q5_1.bin --no-vad \
    -f txt,json -o /check/out /check/tone.wav
[[ -s $chroot_dir/check/out/tone.json ]] || { echo "parlune-cli wrote no transcription" >&2; exit 1; }
in_root env QT_QPA_PLATFORM=offscreen parlune --version
# The window on the offscreen platform, until it lists the file named: the
# QML modules, Qt's plug-ins and the engine all loaded from the packages.
in_root env PARLUNE_MODELS_DIR=/check/models QT_LOGGING_RULES=main.info=true TMPDIR=/tmp \
    XDG_CONFIG_HOME=/check/config XDG_DATA_HOME=/check/data XDG_CACHE_HOME=/check/cache OMP_THREAD_LIMIT=1 \
    parlune -platform offscreen /check/tone.wav >"$work/window.log" 2>&1 &
window_pid=$!
listed=0
for _ in $(seq 600); do
    if grep -q "Append task#" "$work/window.log"; then listed=1; break; fi
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" || true
window_pid=""
if ((listed == 0)); then
    echo "the window did not list the file:" >&2
    tail -20 "$work/window.log" >&2
    exit 1
fi
if grep -qiE "qml.*(error|not installed)|module .* is not installed" "$work/window.log"; then
    echo "the window reported QML errors:" >&2
    grep -iE "qml|module" "$work/window.log" >&2
    exit 1
fi
# The root (1.2 GB) goes once it has passed; debootstrap's downloads stay.
umount "$chroot_dir/proc"
rm -rf "$chroot_dir"
step "done"
