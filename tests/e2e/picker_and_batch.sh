#!/usr/bin/env bash
# nvconv in a real terminal on two databases (into a subdirectory and back through <Parent>,
# a database chosen by typing its name, Yes, the second one, No), then nvbatch on a copy of
# the same tree in one run: both write the same new files, byte for byte.
set -euo pipefail
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=$(cd "${NV_SOURCE:?}" && pwd)
export TZ=UTC
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
work=$(mktemp -d)
source "$source_dir/tests/e2e/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT

# The tree: the sample database, a second database with only its table and one form, and a
# subdirectory whose host names are in lower case or need aliases.
tree="$work/tree"
mkdir -p "$tree/SUB"
cp "$source_dir"/examples/CUSTOMER.* "$tree/"
cp "$source_dir/examples/CUSTOMER.DBF" "$tree/ORDERS.DBF"
cp "$source_dir/examples/CUSTOMER.IFB" "$tree/ORDERS.IFA"
cp "$source_dir/examples/CUSTOMER.DBF" "$tree/SUB/other.dbf"
cp "$source_dir/examples/CUSTOMER.DBF" "$tree/SUB/Long Name File.dbf"
touch -d "1990-07-04 12:00" "$tree"/*.DBF "$tree"/SUB/*.dbf
cp -a "$tree" "$work/batch"
(cd "$tree" && find . -type f -exec sha256sum {} + | sort) >"$work/old.sums"

start_pane conv "$tree" "$bin/nvconv"
wait_for "Press any key to continue" || fail "no title screen"
keys Space
wait_for "Select the database that has files to convert" || fail "no picker"
grep -qF "CUSTOMER     DBF     07-04-1990" "$work/last.txt" || fail "CUSTOMER is not listed"
grep -qF "ORDERS       DBF     07-04-1990" "$work/last.txt" || fail "ORDERS is not listed"

# Up from the first database reaches SUB, the last directory.
keys Up
wait_for "SUB          Dir" || fail "SUB is not listed"
keys Enter
wait_for "LONGNA~1     DBF" || fail "the alias of 'Long Name File.dbf' is not listed"
grep -qF "OTHER        DBF     07-04-1990" "$work/last.txt" || fail "other.dbf is not listed"
keys Up
wait_for "<Parent>     Dir" || fail "no <Parent> in SUB"
keys Enter
wait_for "ORDERS       DBF" || fail "<Parent> did not lead back"

keys c u s t o m e r Enter
wait_for "Convert more files to Norvale? : " 30 || fail "no completion screen after CUSTOMER"
keys y
wait_for "CUSTOMER     DBF     07-04-1990  -- Norvale version exists" || fail "CUSTOMER not marked"
keys o r d e r s Enter
wait_for "Convert more files to Norvale? : " 30 || fail "no completion screen after ORDERS"
keys n
expect_exit 0

(cd "$tree" && find . -type f -exec sha256sum {} + | sort) >"$work/new.sums"
# Every old file is as it was (the new files are extra lines).
missing=$(comm -23 "$work/old.sums" "$work/new.sums")
[[ -z "$missing" ]] || fail "old files changed: $missing"

"$bin/nvbatch" --quiet "$work/batch/CUSTOMER" "$work/batch/orders.dbf" 2>"$work/batch.stderr" ||
    fail "nvbatch failed: $(cat "$work/batch.stderr")"
for made in CUSTOMER.DRN CUSTOMER.INA CUSTOMER.INB CUSTOMER.LNA CUSTOMER.RNA CUSTOMER.BNW \
    CUSTOMER.RLN ORDERS.DRN ORDERS.INA ORDERS.BNW; do
    [[ -f "$tree/$made" ]] || fail "nvconv did not write $made"
    cmp -- "$tree/$made" "$work/batch/$made" || fail "$made differs between nvconv and nvbatch"
done
extra=$(diff <(cd "$tree" && find . -type f | sort) <(cd "$work/batch" && find . -type f | sort)) ||
    fail "the two runs wrote different files: $extra"
echo "PASS: picker, two conversions in one run, and nvbatch writing the same files"
