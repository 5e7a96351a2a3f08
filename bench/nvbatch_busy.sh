#!/usr/bin/env bash
# nvbatch in a busy folder: 2,000 copies of the sample database in one folder, converted by one
# job while another process creates or removes a file in that folder every 10 ms, and every
# 1 ms, against the same conversion in the quiet folder. Each run converts a fresh copy (its new
# files not there yet); figures are medians of NV_BENCH_BUSY_ROUNDS (3) rounds, ratios the
# medians of each round's ratio. A run is stopped after NV_BENCH_BUSY_TIMEOUT (120) seconds.
# Target: each busy run within 2x of the quiet one.
# Size: NV_BENCH_BUSY_DATABASES (2000).
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
source "$top/bench/lib/timing.sh"
# NV_BENCH_NVBATCH: another nvbatch to measure (an earlier build, for a before-and-after).
nvbatch=${NV_BENCH_NVBATCH:-$build/nvbatch}
for tool in sample_tree measure_run folder_churn; do
    [ -x "$build/$tool" ] || { echo "nvbatch_busy: $build/$tool not built"; exit 0; }
done
[ -x "$nvbatch" ] || { echo "nvbatch_busy: $nvbatch not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch_busy: no sample database"; exit 0; }

databases=${NV_BENCH_BUSY_DATABASES:-2000}
rounds=${NV_BENCH_BUSY_ROUNDS:-3}
limit=${NV_BENCH_BUSY_TIMEOUT:-120}
has_room "$build" $((databases * 8 * 4 * 2)) $((databases * 16 * 2)) "nvbatch_busy" || exit 0
work=$(mktemp -d "$build/nvbatch-busy-XXXXXX")
churn=""
cleanup() {
    [ -z "$churn" ] || kill "$churn" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# convert INTERVAL_US (0: quiet): the wall seconds of one run on a fresh folder, with "+" after
# them when it was stopped at the limit.
convert() {
    rm -rf "$work/tree"
    "$build/sample_tree" "$top/examples" "$work/tree" 1 "$databases"
    if [ "$1" -gt 0 ]; then
        "$build/folder_churn" "$work/tree/F0000" "$1" &
        churn=$!
    fi
    "$build/measure_run" "$work/figures" timeout "$limit" "$nvbatch" -q -j 1 \
        "$work/tree/F0000" >/dev/null 2>&1 || true
    if [ -n "$churn" ]; then
        kill "$churn" && wait "$churn" || true
        churn=""
    fi
    read -r wall _ _ _ status <"$work/figures"
    if [ "$status" -eq 124 ]; then
        echo "${wall}+"
    else
        [ "$status" -eq 0 ] || echo "nvbatch_busy: nvbatch ended with status $status" >&2
        echo "$wall"
    fi
}

quiet_times=() slow_times=() fast_times=() slow_ratios=() fast_ratios=() stopped=""
for ((round = 0; round < rounds; round++)); do
    quiet=$(convert 0)
    slow=$(convert 10000)
    fast=$(convert 1000)
    case "$slow$fast" in *+*) stopped=" (+: stopped at the limit of $limit s)" ;; esac
    quiet_times+=("${quiet%+}") slow_times+=("${slow%+}") fast_times+=("${fast%+}")
    slow_ratios+=("$(ratio "${slow%+}" "${quiet%+}")") fast_ratios+=("$(ratio "${fast%+}" "${quiet%+}")")
done
echo "nvbatch_busy: $databases databases in one folder, one job, median of $rounds round(s)$stopped"
printf '  quiet folder                           %8.3f s\n' "$(median "${quiet_times[@]}")"
printf '  a file created or removed every 10 ms  %8.3f s  %6.2f x quiet  (target: at most 2)\n' \
    "$(median "${slow_times[@]}")" "$(median "${slow_ratios[@]}")"
printf '  a file created or removed every 1 ms   %8.3f s  %6.2f x quiet  (target: at most 2)\n' \
    "$(median "${fast_times[@]}")" "$(median "${fast_ratios[@]}")"
