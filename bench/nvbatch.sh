#!/usr/bin/env bash
# nvbatch on 10,000 copies of the sample database in 100 folders, one job, against cp -r of the
# same tree and against the safe floor on one thread (safe_floor: each old file read, each new
# file written as the safe writer must, nothing converted); and the same databases in one folder
# against them spread over 100 folders. Each round copies the tree afresh with cp -r (its
# figure: the earlier copy is removed before, untimed), converts the copy, whose new files do
# not exist yet, then converts it again over the new files of that first run (a re-run); the
# floor does the same on a copy of its own; then the one-folder tree is converted (its new files
# do not exist in the first round, and are there in the later ones: each round's ratio compares
# it with the spread tree's run of the same kind). Figures are medians of the rounds, ratios the
# medians of each round's ratio. Rounds: NV_BENCH_ROUNDS (3), fewer when the next would end past
# NV_BENCH_SECONDS (300) of rounds; NV_BENCH_DATABASES (10000) sets the size of the tree.
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib/timing.sh"
source "$top/bench/lib/tree.sh"
nvbatch="$(cd "$build" && pwd)/nvbatch"
safe_floor="$(cd "$build" && pwd)/safe_floor"
[ -x "$nvbatch" ] || { echo "nvbatch bench: $nvbatch not built"; exit 0; }
[ -x "$safe_floor" ] || { echo "nvbatch bench: $safe_floor not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch bench: no sample database"; exit 0; }

databases=${NV_BENCH_DATABASES:-10000}
folders=100
rounds=${NV_BENCH_ROUNDS:-3}
budget=${NV_BENCH_SECONDS:-300}
# A tree of old files each way and two converted copies of the spread one: 8 old and 7 new
# files a database, a block of 4 KB each, and a quarter more to spare.
files_needed=$((databases * (8 + 15 + 15 + 15)))
has_room "$build" $((files_needed * 5)) $((files_needed + 1000)) "nvbatch bench" || exit 0
work=$(mktemp -d "$(cd "$build" && pwd)/nvbatch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# DB00000 ... the same names in one folder (one/) as spread over DIR00 to DIR99 (tree/).
make_sample_tree "$top/examples" "$work/one" "$databases" 1
make_sample_tree "$top/examples" "$work/tree" "$databases" "$folders"
spread=()
for dbf in "$work"/tree/DIR*/DB*.DBF; do
    dbf=${dbf#"$work/tree/"}
    spread+=("${dbf%.DBF}")
done
together=()
for dbf in "$work"/one/DB*.DBF; do
    dbf=${dbf#"$work/one/"}
    together+=("${dbf%.DBF}")
done
databases=$(((databases / folders) * folders))
[ "${#spread[@]}" -eq "$databases" ] && [ "${#together[@]}" -eq "$databases" ] ||
    { echo "nvbatch bench: the trees were not made"; exit 1; }

copy_tree() { cp -r "$work/tree" "$work/$1"; }
convert() { # folder databases...
    local folder=$1
    shift
    (cd "$folder" && "$nvbatch" --quiet -j 1 "$@") || { echo "nvbatch bench: nvbatch failed" >&2; exit 1; }
}
floor() { # tree
    "$safe_floor" 1 "$1"/DIR* || { echo "nvbatch bench: the safe floor failed" >&2; exit 1; }
}

done_rounds=0
started=$SECONDS
while [ "$done_rounds" -lt "$rounds" ]; do
    round_start=$SECONDS
    rm -rf "$work/copy" "$work/floor"
    measure cp copy_tree copy
    measure fresh convert "$work/copy" "${spread[@]}"
    measure again convert "$work/copy" "${spread[@]}"
    copy_tree floor
    measure floor_fresh floor "$work/floor"
    measure floor_again floor "$work/floor"
    measure one convert "$work/one" "${together[@]}"
    # The one-folder run's new files are there from the second round on.
    read -r -a fresh_runs <<<"${figures[fresh]}"
    read -r -a again_runs <<<"${figures[again]}"
    if [ "$done_rounds" -eq 0 ]; then
        figure one_kind "${fresh_runs[-1]}"
    else
        figure one_kind "${again_runs[-1]}"
    fi
    done_rounds=$((done_rounds + 1))
    [ $((SECONDS - started + SECONDS - round_start)) -le "$budget" ] || break
done

files=$(find "$work/copy" -type f | wc -l)
cut_short=""
[ "$done_rounds" -eq "$rounds" ] || cut_short=" (of $rounds: the time budget was used up)"
echo "nvbatch: $databases databases ($files files after conversion), one job," \
    "median of $done_rounds round(s)$cut_short"
report "cp -r of the tree ($folders folders)" cp
report "safe floor, one thread, new files not there" floor_fresh
report "safe floor, replacing its new files" floor_again floor_fresh "its fresh run"
report "nvbatch, new files not there yet" fresh cp "cp -r" 1.5
ratio_line fresh floor_fresh "the safe floor" 1.3
report "nvbatch, re-run over its new files" again fresh "its fresh run" 1.0
ratio_line again cp "cp -r"
ratio_line again floor_again "the safe floor's replace"
report "nvbatch, the same in one folder" one one_kind "spread" 1.2
