#!/usr/bin/env bash
# nvbatch over 10,000 copies of the sample database in 100 folders, one job and the default
# number of jobs, against cp -r of the same tree in the same run. Old files are re-copied
# before each nvbatch run so that every run converts the whole tree.
set -euo pipefail
dir=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
nvbatch=$(cd "$dir" && pwd)/nvbatch
FOLDERS=100
PER_FOLDER=100
source "$top/bench/lib/timing.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/nv-bench-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source"
mkdir -p "$work/source/F0"
for ((d = 0; d < PER_FOLDER; d++)); do
    for file in "$top"/examples/CUSTOMER.*; do
        ext=${file##*.}
        [ "$ext" = TXT ] || cp "$file" "$work/source/F0/DB$d.$ext"
    done
done
for ((f = 1; f < FOLDERS; f++)); do cp -r "$work/source/F0" "$work/source/F$f"; done

quietly() { "$@" >/dev/null 2>&1 || true; }
seconds() { seconds_of quietly "$@"; } # command...: wall-clock seconds

sync
rm -rf "$work/copy"
copy=$(seconds cp -r "$work/source" "$work/copy")
rm -rf "$work/copy" && cp -r "$work/source" "$work/copy" && sync
one=$(seconds "$nvbatch" -q -j 1 -r "$work/copy")
rm -rf "$work/copy" && cp -r "$work/source" "$work/copy" && sync
many=$(seconds "$nvbatch" -q -r "$work/copy")
jobs=$(nproc)
printf 'nvbatch_jobs: %d databases in %d folders: cp -r %.2f s, nvbatch -j 1 %.2f s (%.2fx), nvbatch -j %d %.2f s (%.2fx)\n' \
    $((FOLDERS * PER_FOLDER)) "$FOLDERS" "$copy" "$one" "$(ratio "$one" "$copy")" \
    "$jobs" "$many" "$(ratio "$many" "$copy")"
if command -v strace >/dev/null; then
    rm -rf "$work/copy" && cp -r "$work/source" "$work/copy"
    strace -c -f -o "$work/strace" "$nvbatch" -q -j 1 "$work/copy/F0" >/dev/null 2>&1 || true
    calls=$(awk '/total/ {print $4}' "$work/strace")
    echo "nvbatch_jobs: $((calls / PER_FOLDER)) system calls per database (strace -c -f, one folder of $PER_FOLDER)"
fi
