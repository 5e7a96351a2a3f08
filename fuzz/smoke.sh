#!/usr/bin/env bash
# Runs one built fuzz target briefly on its seeds (a test of the suite): fuzz/smoke.sh BINARY
# SECONDS SEEDS. New inputs and any crash input go to a temporary folder, printed on failure.
set -uo pipefail
binary=$1 seconds=$2 seeds=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/nvfuzz-smoke.XXXXXX")
"$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -close_fd_mask=3 \
    -artifact_prefix="$work/" "$work" "$seeds" >"$work/log" 2>&1
status=$?
if [ $status -ne 0 ]; then
    cat "$work/log"
    echo "fuzz smoke: $(basename "$binary") failed; inputs kept in $work"
    exit 1
fi
grep -E '^#[0-9]+ *DONE' "$work/log" | tail -1
rm -rf "$work"
