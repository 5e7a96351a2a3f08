#!/usr/bin/env bash
# nvbatch on one database (the sample, whose new files exist: each run replaces them) against cp
# of its old files into a folder beside it, the start-up cost of a conversion. Each round times
# a run of each repeated REPEATS times in a row, in turn; figures are the medians of the rounds,
# the ratio the median of each round's ratio.
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib/timing.sh"
nvbatch="$(cd "$build" && pwd)/nvbatch"
[ -x "$nvbatch" ] || { echo "nvbatch one-database bench: $nvbatch not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch one-database bench: no sample"; exit 0; }

rounds=${NV_BENCH_ROUNDS:-5}
repeats=20
work=$(mktemp -d "$(cd "$build" && pwd)/nvbatch-one-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/CUSTOMER.* "$work"/
mkdir "$work/copies"
cd "$work"
"$nvbatch" --quiet CUSTOMER || { echo "nvbatch one-database bench: nvbatch failed"; exit 1; }

convert_repeatedly() { for ((i = 0; i < repeats; i++)); do "$nvbatch" --quiet CUSTOMER; done; }
copy_repeatedly() { for ((i = 0; i < repeats; i++)); do cp CUSTOMER.* copies/; done; }

batch_times=() copy_times=() ratios=()
for ((r = 0; r < rounds; r++)); do
    took_batch=$(seconds_of convert_repeatedly)
    took_copy=$(seconds_of copy_repeatedly)
    batch_times+=("$(awk -v t="$took_batch" -v n="$repeats" 'BEGIN { print t / n }')")
    copy_times+=("$(awk -v t="$took_copy" -v n="$repeats" 'BEGIN { print t / n }')")
    ratios+=("$(ratio "$took_batch" "$took_copy")")
done
echo "nvbatch: one database, $repeats runs in a row, median of $rounds rounds"
printf '  cp of its old files                  %8.2f ms\n' \
    "$(awk -v t="$(median "${copy_times[@]}")" 'BEGIN { print t * 1000 }')"
printf '  nvbatch, one database                %8.2f ms  %6.2f x cp  (target: at most 1.5)\n' \
    "$(awk -v t="$(median "${batch_times[@]}")" 'BEGIN { print t * 1000 }')" "$(median "${ratios[@]}")"
