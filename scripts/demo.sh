#!/usr/bin/env bash
# Copies the sample database into a scratch folder and starts nvconv there:
#   scripts/demo.sh [BUILD]
# Each table and its companion files get the date the table's header carries, as they had on
# the user's disk, so the picker shows that date. When nvconv ends, says where the converted
# copy is and how to compare it with the files the conversion must write; when it could not
# run (no terminal, say), says why and ends with its status.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case $build in
/*) ;;
*) build="$PWD/$build" ;;
esac
scratch="$build/demo"
expected="$top/tests/e2e/expected"

# The last-update date of a dBASE table, header bytes 1 to 3: years since 1900, month, day.
table_date() {
    local year month day
    read -r year month day < <(od -An -tu1 -j1 -N3 -- "$1") || return 1
    [[ -n $day ]] && ((month >= 1 && month <= 12 && day >= 1 && day <= 31)) || return 1
    printf '%04d-%02d-%02d 12:00' $((1900 + year)) "$month" "$day"
}

# A path as the user would type it from where make was started.
shown() {
    case $1 in
    "$PWD"/*) echo "${1#"$PWD"/}" ;;
    *) echo "$1" ;;
    esac
}

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$top/examples/." "$scratch/"
shopt -s nullglob nocaseglob
for table in "$scratch"/*.dbf; do
    date=$(table_date "$table") || continue
    for file in "${table%.*}".*; do
        touch -d "$date" -- "$file" 2>/dev/null || true
    done
done
shopt -u nullglob nocaseglob

# nvconv's own messages (it writes none while it runs) are kept, to tell a start that failed
# from Esc on the title screen: both end with status 1.
messages="$build/demo.messages"
trap 'rm -f "$messages"' EXIT
status=0
(cd "$scratch" && exec "$build/nvconv" 2>"$messages") || status=$?
if [ $status -ne 0 ] && [ -s "$messages" ]; then
    [ "$(wc -l <"$messages")" -le 1 ] || cat "$messages" >&2
    echo "make demo: nvconv could not run: $(head -n 1 "$messages" | sed 's/^nvconv: //')" >&2
    exit $status
fi

echo
if [ -e "$scratch/CUSTOMER.DRN" ]; then
    echo "The converted copy of the sample is in $(shown "$scratch")/."
    echo "Compare it with the files the conversion must write:"
    echo "    diff -s --to-file=$(shown "$scratch") $(shown "$expected")/CUSTOMER.*"
else
    echo "Nothing was converted; the copy of the sample is in $(shown "$scratch")/."
fi
# Esc on the title screen ends nvconv with status 1: a way out, not a failure of the demo.
[ $status -le 1 ] || exit $status
