#!/usr/bin/env bash
# nvbatch on 10,000 copies of the sample database, one job, against cp -r of the same tree; and
# the same databases in one folder against them spread over 100 folders. Each round copies the
# tree afresh with cp -r (its figure: the earlier copy is removed before, untimed), converts the
# copy, whose new files do not exist yet, then converts it again, replacing them; and converts
# the one-folder tree (its new files do not exist in the first round, and are replaced in the
# later ones: each round's ratio compares it with the spread tree's run of the same kind).
# Figures are medians of the rounds, ratios the medians of each round's ratio. Rounds:
# NV_BENCH_ROUNDS (3), fewer when the next would end past NV_BENCH_SECONDS (150) of rounds.
set -euo pipefail
build=${1:-build/bench}
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/bench/lib/timing.sh"
nvbatch="$(cd "$build" && pwd)/nvbatch"
[ -x "$nvbatch" ] || { echo "nvbatch bench: $nvbatch not built"; exit 0; }
[ -f "$top/examples/CUSTOMER.DBF" ] || { echo "nvbatch bench: no sample database"; exit 0; }

databases=10000
folders=100
rounds=${NV_BENCH_ROUNDS:-3}
budget=${NV_BENCH_SECONDS:-150}
# A tree of old files each way and a converted copy of the spread one: 8 old and 7 new files a
# database, a block of 4 KB each, and a quarter more to spare.
files_needed=$((databases * (8 + 15 + 15)))
has_room "$build" $((files_needed * 5)) $((files_needed + 1000)) "nvbatch bench" || exit 0
work=$(mktemp -d "$(cd "$build" && pwd)/nvbatch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The sample's old files, each cut into copies by split: DB00000 to DB09999, the same names in
# one folder (one/) as spread over DIR00 to DIR99 (tree/), 100 to a folder.
per_folder=$((databases / folders))
mkdir -p "$work/one" "$work/tree"
for old in "$top"/examples/CUSTOMER.*; do
    extension=${old##*.}
    size=$(stat -c %s "$old")
    cp "$old" "$work/copies"
    while [ "$(stat -c %s "$work/copies")" -lt $((size * databases)) ]; do
        cat "$work/copies" "$work/copies" >"$work/twice" && mv "$work/twice" "$work/copies"
    done
    head -c $((size * databases)) "$work/copies" |
        (cd "$work/one" && split -b "$size" -d -a 5 --additional-suffix=".$extension" - DB)
    for ((f = 0; f < folders; f++)); do
        folder=$(printf '%s/tree/DIR%02d' "$work" "$f")
        mkdir -p "$folder"
        head -c $((size * per_folder)) "$work/copies" |
            (cd "$folder" && split -b "$size" -d -a 2 --additional-suffix=".$extension" - \
                "$(printf 'DB%03d' "$f")")
    done
    rm "$work/copies"
done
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
[ "${#spread[@]}" -eq "$databases" ] && [ "${#together[@]}" -eq "$databases" ] ||
    { echo "nvbatch bench: the trees were not made"; exit 1; }

copy_tree() { cp -r "$work/tree" "$work/copy"; }
convert() { # folder databases...
    local folder=$1
    shift
    (cd "$folder" && "$nvbatch" --quiet -j 1 "$@") || { echo "nvbatch bench: nvbatch failed"; exit 1; }
}

cp_times=() fresh_times=() again_times=() one_times=()
fresh_ratios=() again_ratios=() one_ratios=()
done_rounds=0
started=$SECONDS
while [ "$done_rounds" -lt "$rounds" ]; do
    round_start=$SECONDS
    rm -rf "$work/copy"
    took_cp=$(seconds_of copy_tree)
    took_fresh=$(seconds_of convert "$work/copy" "${spread[@]}")
    took_again=$(seconds_of convert "$work/copy" "${spread[@]}")
    took_one=$(seconds_of convert "$work/one" "${together[@]}")
    cp_times+=("$took_cp") fresh_times+=("$took_fresh") again_times+=("$took_again")
    one_times+=("$took_one")
    fresh_ratios+=("$(ratio "$took_fresh" "$took_cp")")
    again_ratios+=("$(ratio "$took_again" "$took_cp")")
    if [ "$done_rounds" -eq 0 ]; then
        one_ratios+=("$(ratio "$took_one" "$took_fresh")")
    else
        one_ratios+=("$(ratio "$took_one" "$took_again")")
    fi
    done_rounds=$((done_rounds + 1))
    [ $((SECONDS - started + SECONDS - round_start)) -le "$budget" ] || break
done

files=$(find "$work/copy" -type f | wc -l)
cut_short=""
[ "$done_rounds" -eq "$rounds" ] || cut_short=" (of $rounds: the time budget was used up)"
echo "nvbatch: $databases databases ($files files after conversion), one job," \
    "median of $done_rounds round(s)$cut_short"
printf '  cp -r of the tree (100 folders)      %8.3f s\n' "$(median "${cp_times[@]}")"
printf '  nvbatch, new files not there yet     %8.3f s  %6.2f x cp -r  (target: at most 1.5)\n' \
    "$(median "${fresh_times[@]}")" "$(median "${fresh_ratios[@]}")"
printf '  nvbatch, replacing its new files     %8.3f s  %6.2f x cp -r\n' \
    "$(median "${again_times[@]}")" "$(median "${again_ratios[@]}")"
printf '  nvbatch, the same in one folder      %8.3f s  %6.2f x spread (target: at most 1.2)\n' \
    "$(median "${one_times[@]}")" "$(median "${one_ratios[@]}")"
