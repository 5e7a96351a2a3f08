#!/usr/bin/env bash
# Runs one built fuzz target briefly on its seeds (a test of the suite): fuzz/smoke.sh BINARY
# SECONDS SEEDS. New inputs, any crash input and the target's own scratch files go to a folder
# beside the binary, smoke/TARGET, kept and named on failure and removed otherwise; nothing goes
# to /tmp.
set -uo pipefail
binary=$1 seconds=$2 seeds=$3
work="$(cd "$(dirname "$binary")" && pwd)/smoke/$(basename "$binary")"
rm -rf "$work"
mkdir -p "$work/inputs" "$work/scratch" || exit 1
# The log goes through a pipe: a target may limit the size of the files it writes.
TMPDIR="$work/scratch" "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=3 -artifact_prefix="$work/" "$work/inputs" "$seeds" 2>&1 | cat >"$work/log"
status=${PIPESTATUS[0]}
if [ $status -ne 0 ]; then
    cat "$work/log"
    echo "fuzz smoke: $(basename "$binary") failed; inputs kept in $work"
    exit 1
fi
grep -E '^#[0-9]+ *DONE' "$work/log" | tail -1
rm -rf "$work"
