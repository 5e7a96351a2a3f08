#!/usr/bin/env bash
# make demo's script with a stand-in for nvconv: the sample is copied, the table and its
# companion files carry the date of the table's header (not the letter), nvconv starts in the
# copy, and afterwards the copy's place and a comparison command that works are printed.
set -uo pipefail
source_dir=${NV_SOURCE:?NV_SOURCE must name the source directory}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export TZ=UTC

# The stand-in notes where it runs and the dates it finds, then "converts" by copying the
# expected files into place.
mkdir "$work/build"
cat >"$work/build/nvconv" <<STUB
#!/usr/bin/env bash
pwd >"$work/where"
date -r CUSTOMER.DBF +%F >"$work/dbf_date"
date -r CUSTOMER.RPA +%F >"$work/companion_date"
date -r LETTER.TXT +%F >"$work/letter_date"
cp "$source_dir"/tests/e2e/expected/CUSTOMER.* .
STUB
chmod +x "$work/build/nvconv"

(cd "$source_dir" && bash scripts/demo.sh "$work/build") >"$work/out" 2>&1 ||
    fail "demo.sh ended with status $?: $(cat "$work/out")"
[ "$(cat "$work/where")" = "$work/build/demo" ] || fail "nvconv started in $(cat "$work/where")"
[ "$(cat "$work/dbf_date")" = 1988-03-15 ] || fail "CUSTOMER.DBF dated $(cat "$work/dbf_date")"
[ "$(cat "$work/companion_date")" = 1988-03-15 ] ||
    fail "CUSTOMER.RPA dated $(cat "$work/companion_date")"
[ "$(cat "$work/letter_date")" != 1988-03-15 ] || fail "LETTER.TXT took the table's date"
cmp -s "$source_dir/examples/CUSTOMER.DBF" "$work/build/demo/CUSTOMER.DBF" || fail "the copy differs"

grep -q "in $work/build/demo/" "$work/out" || fail "the copy's place is not shown: $(cat "$work/out")"
command=$(sed -n 's/^    \(diff .*\)/\1/p' "$work/out")
[ -n "$command" ] || fail "no comparison command: $(cat "$work/out")"
(cd "$source_dir" && eval "$command") >"$work/compared" || fail "the comparison fails: $command"
[ "$(grep -c identical "$work/compared")" -eq "$(ls "$source_dir"/tests/e2e/expected/CUSTOMER.* | wc -l)" ] ||
    fail "the comparison does not cover every file: $(cat "$work/compared")"

# Without a conversion the demo says so and still names the copy.
printf '#!/bin/sh\nexit 1\n' >"$work/build/nvconv"
(cd "$source_dir" && bash scripts/demo.sh "$work/build") >"$work/out" 2>&1 ||
    fail "Esc on the title screen made the demo fail"
grep -q "Nothing was converted" "$work/out" || fail "no conversion not told: $(cat "$work/out")"

# nvconv that cannot start (no terminal): the demo fails, with one line that says why.
printf '#!/bin/sh\necho "nvconv: needs a terminal (standard input and output, or /dev/tty)" >&2\nexit 1\n' \
    >"$work/build/nvconv"
(cd "$source_dir" && bash scripts/demo.sh "$work/build") >"$work/out" 2>&1 &&
    fail "a demo whose nvconv could not start ended with status 0"
[ "$(cat "$work/out")" = "make demo: nvconv could not run: needs a terminal (standard input and output, or /dev/tty)" ] ||
    fail "not one line saying why: $(cat "$work/out")"
if [ -x "${NV_BIN:-}/nvconv" ] && command -v setsid >/dev/null; then
    # The real one, with no terminal at all (a copy: the demo's scratch folder is beside it).
    mkdir "$work/real"
    cp "$NV_BIN/nvconv" "$work/real/"
    (cd "$source_dir" && setsid -w bash scripts/demo.sh "$work/real") </dev/null >"$work/out" 2>&1 &&
        fail "the demo without a terminal ended with status 0"
    grep -qx "make demo: nvconv could not run: needs a terminal.*" "$work/out" ||
        fail "the demo without a terminal did not say why: $(cat "$work/out")"
fi
echo "demo: the copy is dated as its table, the comparison it prints works, and a demo that could not run says why"
