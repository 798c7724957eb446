#!/usr/bin/env bash
# Fails when a source folder includes a header of a layer above it.
# The layers, lowest first; library and export stand side by side, and so do
# ui and cli; app is on top.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
declare -A rank=([model]=0 [library]=1 [export]=1 [media]=2 [engine]=3 [ui]=4 [cli]=4 [app]=5)
status=0
for folder in "${!rank[@]}"; do
    [[ -d "$src/$folder" ]] || continue
    while IFS= read -r line; do
        file=${line%%:*}
        [[ "$line" =~ \#[[:space:]]*include[[:space:]]*\"([a-z]+)/ ]] || continue
        target=${BASH_REMATCH[1]}
        [[ -n "${rank[$target]:-}" ]] || continue
        if [[ "$target" != "$folder" ]] && (( rank[$target] >= rank[$folder] )); then
            echo "$file: $folder must not include $target (${line#*:})" >&2
            status=1
        fi
    done < <(grep -rnE '^\s*#\s*include "[a-z]+/' "$src/$folder" --include='*.h' --include='*.cpp' || true)
done
exit $status
