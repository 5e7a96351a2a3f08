#!/usr/bin/env bash
# Runs every benchmark program built into the given folder.
set -euo pipefail
dir=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
for script in "$top"/bench/*.sh; do
    [ -e "$script" ] && bash "$script" "$dir"
done
for program in "$dir"/bench_*; do
    [ -x "$program" ] && "$program"
done
exit 0
