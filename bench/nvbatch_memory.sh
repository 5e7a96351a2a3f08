#!/usr/bin/env bash
# Peak memory of nvbatch over runs of many databases: copies of the sample database spread over
# folders of 100 (10,000 and 100,000 of them) and many in one folder (50,000), each converted
# by one job (`-j 1`) and by the default number of jobs, each run on a fresh tree (its new files
# not there yet). Beside each run's wall and user time: the peak resident set size as the system
# counts it. Then a dry run with one job (every old file read, nothing written) gives the user
# time a database apart from the disk: 100,000 databases write 700,000 new files, more than a
# machine's memory may hold back, and writing them out slows everything else.
# Targets: 100,000 databases within 1.2x of the peak of 10,000, both under 64 MB; user time per
# database within 10% from 10,000 to 100,000.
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

# run DATABASES FOLDERS: converts a fresh tree with -j 1, another with the default jobs, then
# reads the second with a dry run.
run() {
    local databases=$1 folders=$2
    fresh() {
        rm -rf "$work/tree"
        "$build/sample_tree" "$top/examples" "$work/tree" "$folders" $((databases / folders))
        sync
    }
    measure() { # label arguments...
        local label=$1
        shift
        "$build/measure_run" "$work/figures" "$nvbatch" -q "$@" -r "$work/tree" >/dev/null 2>&1 ||
            true
        figures "$label on $databases"
    }
    fresh
    one=$(measure "-j 1" -j 1)
    fresh
    many=$(measure "-j $jobs")
    sync
    dry=$(measure "-n -j 1" -n -j 1)
    rm -rf "$work/tree"
}

line() { # what databases wall user peak_kb
    awk -v what="$1" -v n="$2" -v wall="$3" -v user="$4" -v peak="$5" 'BEGIN {
        printf "  %-34s %8.2f s  user %7.2f s (%5.1f us a database)  peak %7.1f MB\n",
            what, wall, user, user / n * 1e6, peak / 1024 }'
}

echo "nvbatch_memory: peak resident memory, sample copies in folders of $per_folder ($jobs CPUs)"
run "$small" $((small / per_folder))
small_one=$one small_many=$many small_dry=$dry
line "$small, -j 1 (new files)" "$small" $small_one
line "$small, -j $jobs (new files)" "$small" $small_many
line "$small, -n -j 1 (dry run)" "$small" $small_dry
run "$large" $((large / per_folder))
large_one=$one large_many=$many large_dry=$dry
line "$large, -j 1 (new files)" "$large" $large_one
line "$large, -j $jobs (new files)" "$large" $large_many
line "$large, -n -j 1 (dry run)" "$large" $large_dry
compare() { # label small_figures large_figures
    awk -v what="$1" -v s="$2" -v l="$3" -v ns="$small" -v nl="$large" 'BEGIN {
        split(s, a, " "); split(l, b, " ")
        printf "  %s: peak %.2fx, user time a database %.2fx\n", what, b[3] / a[3],
            (b[2] / nl) / (a[2] / ns) }'
}
echo "  $large against $small (targets: peak at most 1.2x and under 64 MB; user time a database of the dry run 0.9x to 1.1x):"
compare "  -j 1" "$small_one" "$large_one"
compare "  -j $jobs" "$small_many" "$large_many"
compare "  -n -j 1" "$small_dry" "$large_dry"
if [ "$one_folder" -gt 0 ]; then
    run "$one_folder" 1
    line "$one_folder in one folder, -j 1 (new files)" "$one_folder" $one
    line "$one_folder in one folder, -j $jobs (new files)" "$one_folder" $many
fi
