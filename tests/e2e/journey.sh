#!/usr/bin/env bash
# The whole journey of a user in a real terminal (tmux, 80 x 25): the title screen, any key, the
# picker on a copy of the sample, Enter on CUSTOMER, the progress screen, the completion
# question, Yes, the picker again showing the converted database, Esc. Then: exit status 0, the
# terminal modes as they were, every new file equal to the expected one, no old file changed.
set -euo pipefail
bin=$(cd "${NV_BIN:?NV_BIN must name the build directory}" && pwd)
source_dir=$(cd "${NV_SOURCE:?NV_SOURCE must name the source directory}" && pwd)
expected="$source_dir/tests/e2e/expected"
export TZ=UTC
command -v tmux >/dev/null || {
    echo "SKIP: tmux is not installed"
    exit 0
}

work=$(mktemp -d)
source "$source_dir/tests/e2e/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT

sample="$work/sample"
mkdir "$sample"
cp -r "$source_dir/examples/." "$sample/"
touch -d "1988-03-15 10:30" "$sample/CUSTOMER.DBF" # the listing shows this date
(cd "$sample" && sha256sum -- *) >"$work/old.sums"

# Everything nvconv writes to the terminal is recorded, for the progress screen below.
start_pane journey "$sample" "$bin/nvconv" "$work/output.raw"

# Every screen of the journey must come: one that does not is a failure.
expect_screen() {
    wait_for "$1" "$2" && return 0
    exited || fail "nvconv hangs: \"$1\" never showed"
    fail "$3: nvconv ended with status $(cat "$work/$pane.status")"
}

expect_screen "Press any key to continue" 10 "no title screen"
grep -qF "K e l d r a" "$work/last.txt" || fail "title screen without its title"
keys Space

expect_screen "Select the database that has files to convert" 10 "no picker after the title"
wait_for "CUSTOMER" 5 || fail "the picker does not list CUSTOMER"
customer_line=$(grep -F "CUSTOMER" "$work/last.txt")
[[ "$customer_line" == "CUSTOMER     DBF     03-15-1988"* ]] ||
    fail "picker line for CUSTOMER: \"$customer_line\""
grep -qF -- "-- Norvale version exists" "$work/last.txt" &&
    fail "the sample shows as converted before it was converted"
[[ "$(row 6)" == "CUSTOMER"* ]] || fail "the bar does not start on the first database (row 6)"
keys Enter

wait_for "Convert more files to Norvale? : " 30 || fail "no completion question"
grep -qF "The rules, reports, forms and labels have been converted" "$work/last.txt" ||
    fail "completion screen without its text"
keys y

wait_for "Select the database that has files to convert" 10 || fail "no picker after Yes"
wait_for "Norvale version exists" 5 || fail "the picker does not mark CUSTOMER as converted"
customer_line=$(grep -F "CUSTOMER" "$work/last.txt")
[[ "$customer_line" == "CUSTOMER     DBF     03-15-1988  -- Norvale version exists"* ]] ||
    fail "picker line after the conversion: \"$customer_line\""
keys Escape

expect_exit 0

for file in "$expected"/CUSTOMER.*; do
    name=$(basename "$file")
    [[ -e "$sample/$name" ]] || fail "$name was not written"
    cmp -- "$file" "$sample/$name" || fail "$name differs from tests/e2e/expected/$name"
done
(cd "$sample" && sha256sum --quiet -c "$work/old.sums") || fail "an old file changed"

# The progress screen passes too quickly to be caught on the live screen. Its frames are in the
# recorded output: replayed into a fresh pane up to the moment a row turns to "Done", the screen
# shows what the row held just before.
deadline=$((SECONDS + 5))
until (($(grep -ao "Done" "$work/output.raw" | wc -l) >= 6)) || ((SECONDS > deadline)); do
    sleep 0.05
done
done_offsets=($(grep -abo "Done" "$work/output.raw" | cut -d: -f1))
((${#done_offsets[@]} == 6)) || fail "the progress rows show \"Done\" ${#done_offsets[@]} times, not 6"

# replay_until OFFSET: a fresh pane, the replay pane, that has shown the first OFFSET bytes of
# the recording.
replay_until() {
    head -c "$1" "$work/output.raw" >"$work/replay.raw"
    tmux_ kill-session -t replay 2>/dev/null || true
    pane=replay
    start_detached tmux_ new-session -d -s replay -x 80 -y 25 \
        "stty raw -echo; cat '$work/replay.raw'; touch '$work/replayed'; exec sleep 60"
}
replayed_row_starts() { [[ -e "$work/replayed" ]] && capture && [[ "$(row "$1")" == "$2"* ]]; }
# replay_shows ROW TEXT: polls the replay pane until row ROW starts with TEXT.
replay_shows() { wait_until 5 replayed_row_starts "$1" "$2"; }
check_progress() {
    local index=$1 row=$2 before=$3
    rm -f "$work/replayed"
    replay_until "${done_offsets[$index]}"
    replay_shows "$row" "$before" || fail "progress row $row did not show \"$before\" before Done"
    local done_row
    for ((done_row = 7; done_row < row; ++done_row)); do
        [[ "$(row $done_row)" == *": Done" ]] || fail "progress row $done_row is not Done"
    done
}
check_progress 0 7 "Directory  : Working"
check_progress 1 8 "Forms      : A B"
check_progress 2 9 "Labels     : A"
check_progress 3 10 "Reports    : A"
check_progress 4 11 "Browse     : Working"
check_progress 5 12 "Rules      : Working"
grep -qF "Converting..." "$work/last.txt" || fail "the progress screen lacks \"Converting...\""

echo "PASS: the whole journey, with every new file as expected"
