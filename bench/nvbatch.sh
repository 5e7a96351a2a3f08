#!/usr/bin/env bash
# nvbatch on 1,000 databases that have every companion kind, against cp -r of the same tree.
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
nvbatch="$build/nvbatch"
[ -x "$nvbatch" ] || { echo "nvbatch bench: $nvbatch not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch bench: no sample database"; exit 0; }

databases=1000
folders=10
work=$(mktemp -d "$top/$build/nvbatch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
for ((f = 0; f < folders; f++)); do
    mkdir -p "$tree/DIR$f"
    for ((d = 0; d < databases / folders; d++)); do
        name=$(printf 'DB%05d' $((f * 1000 + d)))
        for old in "$top"/examples/CUSTOMER.*; do
            cp "$old" "$tree/DIR$f/$name.${old##*.}"
        done
    done
done
args=()
for dbf in "$tree"/DIR*/DB*.DBF; do args+=("${dbf%.DBF}"); done

best_of_3() { # command... -> best wall time in seconds
    local best=
    for _ in 1 2 3; do
        local start end took
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
        if [ -z "$best" ] || awk -v t="$took" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$took; fi
    done
    echo "$best"
}
copy_tree() { rm -rf "$work/copy"; cp -r "$tree" "$work/copy"; }

batch=$(best_of_3 "$nvbatch" --quiet "${args[@]}")
copy=$(best_of_3 copy_tree)
files=$(find "$tree" -type f | wc -l)
printf 'nvbatch: %d databases (%d files after conversion) in %.3f s: %.0f databases/s\n' \
    "$databases" "$files" "$batch" "$(awk -v n="$databases" -v t="$batch" 'BEGIN { print n / t }')"
printf 'cp -r of the same tree: %.3f s; nvbatch / cp -r = %.2f (target: at most 3)\n' \
    "$copy" "$(awk -v a="$batch" -v b="$copy" 'BEGIN { print a / b }')"
