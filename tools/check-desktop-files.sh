#!/usr/bin/env bash
# Installs a build into a folder of its own and checks what a desktop and a
# software centre read there: the metainfo and desktop entry validate, the
# icon is there at every fixed size, every MIME type the entry claims is
# known to Debian's database or to the one the tree adds, and the licence
# and notices are installed.
#   check-desktop-files.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root" >/dev/null
share=$root/share
status=0
fail() { echo "$*" >&2; status=1; }

appstreamcli validate --pedantic --no-net "$share/metainfo/$id.metainfo.xml" >&2 ||
    fail "the metainfo does not validate"
desktop-file-validate "$share/applications/$id.desktop" >&2 || fail "the desktop entry does not validate"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the desktop entry names another icon"
[[ -f $share/icons/hicolor/scalable/apps/$id.svg ]] || fail "no scalable icon"
for size in 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/$id.png
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    if [[ ! -f $png ]] || [[ $(od -An -tx1 -j12 -N12 "$png" | tr -d ' \n') != \
        49484452$(printf '%08x%08x' "$size" "$size") ]]; then
        fail "no ${size}x${size} PNG icon"
    fi
done
for doc in LICENSE NOTICES; do
    [[ -s $share/doc/parlune/$doc ]] || fail "share/doc/parlune/$doc is missing"
done

XDG_DATA_DIRS=$share:/usr/share update-mime-database "$share/mime"
known=$(mktemp)
cat /usr/share/mime/types /usr/share/mime/aliases "$share/mime/types" | cut -d' ' -f1 | sort -u >"$known"
claimed=$(sed -n 's/^MimeType=//p' "$share/applications/$id.desktop" | tr ';' '\n' | sed '/^$/d')
for type in $claimed; do
    grep -qxF "$type" "$known" || fail "$type is claimed but no MIME database knows it"
done
rm -f "$known"
# A .caf file is known by its name and by its first bytes.
grep -qx 'audio/x-caf:\*\.caf' <(cut -d: -f2- "$share/mime/globs2") || fail "*.caf is not audio/x-caf"
grep -q 'caff' "$share/mime/magic" || fail "a CAF file's signature is not known"
for ext in 3gp 3g2; do
    grep -q ":\*\.$ext$" /usr/share/mime/globs2 || fail ".$ext is unknown to Debian's MIME database"
done
exit $status
