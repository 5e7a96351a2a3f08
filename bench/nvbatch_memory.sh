#!/usr/bin/env bash
# Peak memory of nvbatch over runs of many databases: copies of the sample database spread over
# folders of 100 (10,000 and 100,000 of them) and many in one folder (50,000), each converted
# by one job (`-j 1`, new files not there yet) and by the default number of jobs (replacing the
# new files of the first run). Beside each run's wall and user time: the peak resident set size
# as the system counts it. Targets: 100,000 databases within 1.2x of the peak of 10,000, both
# under 64 MB; user time per database within 10% from 10,000 to 100,000.
# Sizes: NV_BENCH_MEMORY_SMALL (10000), NV_BENCH_MEMORY_LARGE (100000), NV_BENCH_MEMORY_ONE_FOLDER
# (50000; 0 leaves that workload out).
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
source "$top/bench/lib/timing.sh"
# NV_BENCH_NVBATCH: another nvbatch to measure (an earlier build, for a before-and-after).
nvbatch=${NV_BENCH_NVBATCH:-$build/nvbatch}
for tool in sample_tree measure_run; do
    [ -x "$build/$tool" ] || { echo "nvbatch_memory: $build/$tool not built"; exit 0; }
done
[ -x "$nvbatch" ] || { echo "nvbatch_memory: $nvbatch not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch_memory: no sample database"; exit 0; }

small=${NV_BENCH_MEMORY_SMALL:-10000}
large=${NV_BENCH_MEMORY_LARGE:-100000}
one_folder=${NV_BENCH_MEMORY_ONE_FOLDER:-50000}
per_folder=100
jobs=$(nproc)
biggest=$((large > one_folder ? large : one_folder))
# A table and seven new files of a block each, their eight names, and a quarter to spare.
has_room "$build" $((biggest * 8 * 4 * 5 / 4)) $((biggest * 16 * 5 / 4)) "nvbatch_memory" || exit 0
work=$(mktemp -d "$build/nvbatch-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

figures() { # label: the figures of the run just measured, and its size
    read -r wall user system peak status <"$work/figures"
    [ "$status" -eq 0 ] || echo "nvbatch_memory: $1: nvbatch ended with status $status"
    echo "$wall $user $peak"
}

# run DATABASES FOLDERS: converts a fresh tree with -j 1, then again with the default jobs.
run() {
    local databases=$1 folders=$2
    rm -rf "$work/tree"
    "$build/sample_tree" "$top/examples" "$work/tree" "$folders" $((databases / folders))
    "$build/measure_run" "$work/figures" "$nvbatch" -q -j 1 -r "$work/tree" >/dev/null 2>&1 || true
    one=$(figures "-j 1 on $databases")
    "$build/measure_run" "$work/figures" "$nvbatch" -q -r "$work/tree" >/dev/null 2>&1 || true
    many=$(figures "-j $jobs on $databases")
    rm -rf "$work/tree"
}

line() { # what databases wall user peak_kb
    awk -v what="$1" -v n="$2" -v wall="$3" -v user="$4" -v peak="$5" 'BEGIN {
        printf "  %-34s %8.2f s  user %7.2f s (%5.1f us a database)  peak %7.1f MB\n",
            what, wall, user, user / n * 1e6, peak / 1024 }'
}

echo "nvbatch_memory: peak resident memory, sample copies in folders of $per_folder ($jobs CPUs)"
run "$small" $((small / per_folder))
small_one=$one small_many=$many
line "$small, -j 1 (new files)" "$small" $small_one
line "$small, -j $jobs (replacing)" "$small" $small_many
run "$large" $((large / per_folder))
large_one=$one large_many=$many
line "$large, -j 1 (new files)" "$large" $large_one
line "$large, -j $jobs (replacing)" "$large" $large_many
compare() { # label small_figures large_figures
    awk -v what="$1" -v s="$2" -v l="$3" -v ns="$small" -v nl="$large" 'BEGIN {
        split(s, a, " "); split(l, b, " ")
        printf "  %s: peak %.2fx (target: at most 1.2, both under 64 MB), user time a database %.2fx (target: 0.9 to 1.1)\n",
            what, b[3] / a[3], (b[2] / nl) / (a[2] / ns) }'
}
compare "$large against $small, -j 1" "$small_one" "$large_one"
compare "$large against $small, -j $jobs" "$small_many" "$large_many"
if [ "$one_folder" -gt 0 ]; then
    run "$one_folder" 1
    line "$one_folder in one folder, -j 1 (new files)" "$one_folder" $one
    line "$one_folder in one folder, -j $jobs (replacing)" "$one_folder" $many
fi
