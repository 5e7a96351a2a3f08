#!/usr/bin/env bash
# Peak memory of nvbatch over runs of many databases: copies of the sample database spread over
# folders of 100 (10,000 and 100,000 of them) and many in one folder (50,000), each converted
# by one job (`-j 1`) and by the default number of jobs, each run on a fresh tree (its new files
# not there yet). Beside each run's wall and user time: the peak resident set size as the system
# counts it. The user time a database is compared apart from the disk (100,000 databases write
# 700,000 new files, more than a machine's memory may hold back, and writing them out slows
# everything else) and from the state of the machine: dry runs (every old file read, nothing
# written) over the first 10,000 databases of the tree of 100,000 and over all of it, in turn,
# NV_BENCH_MEMORY_ROUNDS (3) times, medians.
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

run_figures() { # label: wall, user seconds and peak kilobytes of the run just measured
    read -r wall user system peak status <"$work/figures"
    [ "$status" -eq 0 ] || echo "nvbatch_memory: $1: nvbatch ended with status $status" >&2
    echo "$wall $user $peak"
}

# fresh DATABASES FOLDERS: a tree of old files alone.
fresh() {
    rm -rf "$work/tree"
    "$build/sample_tree" "$top/examples" "$work/tree" "$2" $(($1 / $2))
    sync
}

# measure_nvbatch LABEL ARGUMENTS...: wall, user time and peak of nvbatch on them in the tree.
measure_nvbatch() {
    local label=$1
    shift
    (cd "$work/tree" && "$build/measure_run" "$work/figures" "$nvbatch" -q "$@") >/dev/null 2>&1 ||
        true
    run_figures "$label"
}

# run DATABASES FOLDERS: converts a fresh tree with -j 1, another with the default jobs (left in
# place).
run() {
    fresh "$1" "$2"
    one=$(measure_nvbatch "-j 1 on $1" -j 1 -r .)
    fresh "$1" "$2"
    many=$(measure_nvbatch "-j $jobs on $1" -r .)
}

line() { # what databases wall user peak_kb
    awk -v what="$1" -v n="$2" -v wall="$3" -v user="$4" -v peak="$5" 'BEGIN {
        printf "  %-34s %8.2f s  user %7.2f s (%5.1f us a database)  peak %7.1f MB\n",
            what, wall, user, user / n * 1e6, peak / 1024 }'
}
per_database() { awk -v user="$2" -v n="$1" 'BEGIN { printf "%.2f\n", user / n * 1e6 }'; }
rounds=${NV_BENCH_MEMORY_ROUNDS:-3}

echo "nvbatch_memory: peak resident memory, sample copies in folders of $per_folder ($jobs CPUs)"
run "$small" $((small / per_folder))
small_one=$one small_many=$many
line "$small, -j 1 (new files)" "$small" $small_one
line "$small, -j $jobs (new files)" "$small" $small_many
run "$large" $((large / per_folder))
large_one=$one large_many=$many
line "$large, -j 1 (new files)" "$large" $large_one
line "$large, -j $jobs (new files)" "$large" $large_many
first_folders=()
for ((f = 0; f < small / per_folder; f++)); do first_folders+=("$(printf 'F%04d' "$f")"); done
sync
small_dry=() large_dry=()
for ((r = 0; r < rounds; r++)); do
    read -r _ user _ <<<"$(measure_nvbatch "-n on $small" -n -j 1 "${first_folders[@]}")"
    small_dry+=("$(per_database "$small" "$user")")
    read -r _ user _ <<<"$(measure_nvbatch "-n on $large" -n -j 1 -r .)"
    large_dry+=("$(per_database "$large" "$user")")
done
rm -rf "$work/tree"
small_user=$(median "${small_dry[@]}") large_user=$(median "${large_dry[@]}")
printf '  dry runs, -j 1, median of %d: the first %d databases %.1f us a database, all %d %.1f us\n' \
    "$rounds" "$small" "$small_user" "$large" "$large_user"
awk -v s1="$small_one" -v l1="$large_one" -v sm="$small_many" -v lm="$large_many" \
    -v su="$small_user" -v lu="$large_user" -v ns="$small" -v nl="$large" -v jobs="$jobs" 'BEGIN {
    split(s1, a, " "); split(l1, b, " "); split(sm, c, " "); split(lm, d, " ")
    printf "  %d against %d: peak %.2fx with -j 1, %.2fx with -j %d (target: at most 1.2, both under 64 MB)\n",
        nl, ns, b[3] / a[3], d[3] / c[3], jobs
    printf "  user time a database: %.2fx in the dry runs (target: 0.9 to 1.1); with new files %.2fx with -j 1, %.2fx with -j %d\n",
        lu / su, (b[2] / nl) / (a[2] / ns), (d[2] / nl) / (c[2] / ns), jobs }'
if [ "$one_folder" -gt 0 ]; then
    run "$one_folder" 1
    rm -rf "$work/tree"
    line "$one_folder in one folder, -j 1 (new files)" "$one_folder" $one
    line "$one_folder in one folder, -j $jobs (new files)" "$one_folder" $many
fi
