#!/usr/bin/env bash
# nvbatch over 10,000 copies of the sample database in 100 folders with the default number of
# jobs (one a processor), against the safe floor on as many threads (safe_floor: each old file
# read, each new file written as the safe writer must, nothing converted, whole folders to a
# thread) and against cp -r of the same tree. Each round copies the tree afresh with cp -r (its
# figure), converts the copy, whose new files do not exist yet, then converts it again over them
# (a re-run); the floor does the same on a fresh copy of its own. Figures are medians of the
# rounds, ratios the medians of each round's ratio. Rounds: NV_BENCH_ROUNDS (3), fewer when the
# next would end past NV_BENCH_SECONDS (300) of rounds; NV_BENCH_DATABASES (10000) sets the size
# of the tree. Then the system calls of a conversion per database, nvbatch's and the floor's, one
# job on one folder (strace -c -f, when strace is there).
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib/timing.sh"
source "$top/bench/lib/tree.sh"
nvbatch="$(cd "$build" && pwd)/nvbatch"
safe_floor="$(cd "$build" && pwd)/safe_floor"
[ -x "$nvbatch" ] || { echo "nvbatch jobs bench: $nvbatch not built"; exit 0; }
[ -x "$safe_floor" ] || { echo "nvbatch jobs bench: $safe_floor not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch jobs bench: no sample database"; exit 0; }

databases=${NV_BENCH_DATABASES:-10000}
folders=100
jobs=$(nproc)
rounds=${NV_BENCH_ROUNDS:-3}
budget=${NV_BENCH_SECONDS:-300}
# The tree of old files and two converted copies of it: 8 old and 7 new files a database, a
# block of 4 KB each, and a quarter more to spare.
files_needed=$((databases * (8 + 15 + 15)))
has_room "$build" $((files_needed * 5)) $((files_needed + 1000)) "nvbatch jobs bench" || exit 0
work=$(mktemp -d "$(cd "$build" && pwd)/nvbatch-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
make_sample_tree "$top/examples" "$work/tree" "$databases" "$folders"
databases=$(((databases / folders) * folders))

copy_tree() { cp -r "$work/tree" "$work/$1"; }
convert() { # tree
    "$nvbatch" --quiet -r "$1" || { echo "nvbatch jobs bench: nvbatch failed" >&2; exit 1; }
}
floor() { # tree
    "$safe_floor" "$jobs" "$1"/DIR* || { echo "nvbatch jobs bench: the safe floor failed" >&2; exit 1; }
}

done_rounds=0
started=$SECONDS
while [ "$done_rounds" -lt "$rounds" ]; do
    round_start=$SECONDS
    rm -rf "$work/copy" "$work/floor"
    measure cp copy_tree copy
    measure fresh convert "$work/copy"
    measure again convert "$work/copy"
    copy_tree floor
    measure floor_fresh floor "$work/floor"
    measure floor_again floor "$work/floor"
    done_rounds=$((done_rounds + 1))
    [ $((SECONDS - started + SECONDS - round_start)) -le "$budget" ] || break
done

cut_short=""
[ "$done_rounds" -eq "$rounds" ] || cut_short=" (of $rounds: the time budget was used up)"
echo "nvbatch: $databases databases in $folders folders, $jobs jobs (the default)," \
    "median of $done_rounds round(s)$cut_short"
report "cp -r of the tree" cp
report "safe floor, $jobs threads, new files not there" floor_fresh
report "safe floor, $jobs threads, replacing them" floor_again floor_fresh "its fresh run"
report "nvbatch, new files not there yet" fresh floor_fresh "the safe floor" 1.5
ratio_line fresh cp "cp -r"
report "nvbatch, re-run over its new files" again cp "cp -r"
ratio_line again fresh "its fresh run"
ratio_line again floor_again "the safe floor's replace"

# System calls per database, of a fresh conversion of one folder.
if command -v strace >/dev/null; then
    per_folder=$((databases / folders))
    calls_per_database() { # command...
        rm -rf "$work/copy" && cp -r "$work/tree/DIR00" "$work/copy"
        strace -c -f -o "$work/strace" "$@" >/dev/null 2>&1 || true
        awk -v n="$per_folder" '/total/ { print int($4 / n) }' "$work/strace"
    }
    echo "nvbatch: system calls per database (strace -c -f, one job, a fresh folder of" \
        "$per_folder): nvbatch $(calls_per_database "$nvbatch" -q -j 1 "$work/copy")," \
        "the safe floor $(calls_per_database "$safe_floor" 1 "$work/copy")"
fi
