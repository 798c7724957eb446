#!/usr/bin/env bash
# Fails when a program's library search path has an empty entry (the current
# folder) or a relative one: where it is started would decide what it loads.
set -euo pipefail
status=0
for program in "$@"; do
    path=$(readelf -d "$program" | sed -nE 's/.*\((RPATH|RUNPATH)\).*\[(.*)\]/\2/p')
    [[ -z "$path" ]] && continue
    IFS=: read -ra entries <<<"$path:"
    for entry in "${entries[@]}"; do
        if [[ -z "$entry" || ( "$entry" != /* && "$entry" != '$ORIGIN'* ) ]]; then
            echo "$program: library search path '$path' has an empty or relative entry" >&2
            status=1
            break
        fi
    done
done
exit $status
