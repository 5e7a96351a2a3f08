#!/usr/bin/env bash
# A table's files stay together on the host. customers2024 is converted; customers2023, which
# sorts first, joins the folder and is converted with --skip-converted: each table's new files
# carry its own host name, the first table's are unchanged byte for byte, and the picker marks
# exactly the tables whose own new files exist, before and after. --skip-converted, the JSON
# `new` paths and a dry run name the same files. Then "Customer List.DBF" with upper-case
# extensions, and a folder converted when new files were named after their alias.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=$(cd "${NV_SOURCE:?}" && pwd)
sample=$source_dir/examples
expected=$source_dir/tests/e2e/expected
export TZ=UTC
work=$(mktemp -d /tmp/nv-table-names-XXXXXX)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have_tmux=yes
command -v tmux >/dev/null || have_tmux=no
if [ "$have_tmux" = yes ]; then
    source "$source_dir/tests/e2e/lib/pane.sh"
    go_on_after_failures
fi
trap '[ "$have_tmux" = no ] || stop_panes; rm -rf "$work"' EXIT

OLD_KINDS=(DBF DRF IFA IFB LBA RPA BRW RUL)
NEW_KINDS=(DRN INA INB LNA RNA BNW RLN)

# copy_table FOLDER BASE: the sample's old files as BASE.DBF, BASE.DRF ...
copy_table() {
    for kind in "${OLD_KINDS[@]}"; do cp "$sample/CUSTOMER.$kind" "$1/$2.$kind"; done
}
# sums FOLDER: the name and bytes of every file in it.
sums() { (cd "$1" && sha256sum -- * | sort -k2); }
# matches_expected FILE KIND DOS_BASE: FILE is the sample's new file of KIND, converted under
# the DOS base name DOS_BASE (which the new files hold on lines of their own, and at the start of
# each rule).
matches_expected() {
    sed -E "s/^CUSTOMER(\r\$|, )/$3\1/" "$expected/CUSTOMER.$2" | cmp -s - "$1"
}
# picker_marks FOLDER: the lines of the databases nvconv's picker lists in FOLDER, one a line as
# "NAME marked" or "NAME", in the order shown.
picker_marks() {
    start_pane "picker$RANDOM" "$1" "$bin/nvconv"
    wait_for "Press any key to continue" || fail "no title screen"
    keys Space
    wait_for "Select the database that has files to convert" || fail "no picker"
    keys F9
    expect_exit 0
    grep -E '^[^ ]+ +DBF ' "$work/last.txt" |
        sed -E 's/^([^ ]+) .*-- Norvale version exists.*/\1 marked/; s/^([^ ]+) +DBF .*/\1/'
}

# --- customers2024, then customers2023 -------------------------------------------------------
d=$work/d
mkdir -p "$d"
copy_table "$d" customers2024
"$bin/nvbatch" "$d/customers2024.DBF" >"$work/first.out" 2>"$work/first.err" ||
    fail "first conversion: $(cat "$work/first.err")"
for kind in "${NEW_KINDS[@]}"; do
    matches_expected "$d/customers2024.$kind" "$kind" 'CUSTOM~1' ||
        fail "customers2024.$kind is not the converted $kind"
done
sums "$d" >"$work/after_first.sums"
made=$(cd "$d" && ls | grep -v '^customers2024\.')
[ -z "$made" ] || fail "first conversion wrote files of other names: $made"

copy_table "$d" customers2023
if [ "$have_tmux" = yes ]; then
    marks=$(picker_marks "$d" | tr '\n' ',')
    [ "$marks" = "CUSTOM~1,CUSTOM~2 marked," ] ||
        fail "picker before the second conversion: $marks (customers2023 is CUSTOM~1)"
fi
"$bin/nvbatch" --skip-converted --json "$d/customers2023.DBF" >"$work/second.json" \
    2>"$work/second.err" || fail "second conversion: $(cat "$work/second.err")"
python3 - "$work/second.json" "$d" <<'PY' || fail "second conversion's JSON: $(cat "$work/second.json")"
import json, sys
line, = open(sys.argv[1], encoding="utf-8").read().splitlines()
record = json.loads(line)
assert record["status"] == "converted", record["status"]
assert record["dos_path"].endswith("\\CUSTOM~1"), record["dos_path"]
for f in record["files"]:
    assert f["new"].startswith(sys.argv[2] + "/customers2023."), f["new"]
PY
for kind in "${NEW_KINDS[@]}"; do
    cmp -s "$d/customers2023.$kind" "$d/customers2024.$kind" ||
        fail "customers2023.$kind is not the converted $kind"
done
sums "$d" | grep -v ' customers2023\.' >"$work/after_second.sums"
cmp -s "$work/after_first.sums" "$work/after_second.sums" ||
    fail "customers2024's files changed: $(diff "$work/after_first.sums" "$work/after_second.sums")"
made=$(cd "$d" && ls | grep -v '^customers202[34]\.')
[ -z "$made" ] || fail "second conversion wrote files of other names: $made"

copy_table "$d" customers2025
if [ "$have_tmux" = yes ]; then
    marks=$(picker_marks "$d" | tr '\n' ',')
    [ "$marks" = "CUSTOM~1 marked,CUSTOM~2 marked,CUSTOM~3," ] ||
        fail "picker after the second conversion: $marks"
fi
# Resuming passes over the two converted tables, and a dry run names customers2025's own files.
"$bin/nvbatch" --skip-converted --dry-run --json "$d"/customers202?.DBF >"$work/resume.json" \
    2>"$work/resume.err" || fail "resumed dry run: $(cat "$work/resume.err")"
python3 - "$work/resume.json" "$d" <<'PY' || fail "resumed dry run's JSON: $(cat "$work/resume.json")"
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert [r["status"] for r in records] == ["already converted", "already converted",
                                          "would convert"], [r["status"] for r in records]
files = records[2]["files"]
assert files and all(f["new"].startswith(sys.argv[2] + "/customers2025.") for f in files), files
PY
made=$(cd "$d" && ls | grep -c '^customers2025\.')
[ "$made" -eq "${#OLD_KINDS[@]}" ] || fail "the dry run wrote files"

# --- "Customer List.DBF": upper-case extensions stay upper case --------------------------------
list=$work/list
mkdir -p "$list"
copy_table "$list" "Customer List"
"$bin/nvbatch" --quiet "$list/Customer List" 2>"$work/list.err" ||
    fail "Customer List: $(cat "$work/list.err")"
for kind in "${NEW_KINDS[@]}"; do
    matches_expected "$list/Customer List.$kind" "$kind" 'CUSTOM~1' ||
        fail "Customer List.$kind is missing or not the converted $kind"
done
made=$(cd "$list" && ls | grep -v '^Customer List\.')
[ -z "$made" ] || fail "Customer List: files of other names: $made"

# --- a folder converted when new files were named after their alias ---------------------------
earlier=$work/earlier
mkdir -p "$earlier"
copy_table "$earlier" customers2024
for kind in "${NEW_KINDS[@]}"; do
    printf 'written by an earlier version\r\n' >"$earlier/CUSTOM~1.$kind"
done
# Its alias is still CUSTOM~1: those files are its new files, replaced in place.
"$bin/nvbatch" --quiet "$earlier/customers2024.DBF" 2>"$work/earlier.err" ||
    fail "earlier folder: $(cat "$work/earlier.err")"
for kind in "${NEW_KINDS[@]}"; do
    matches_expected "$earlier/CUSTOM~1.$kind" "$kind" 'CUSTOM~1' ||
        fail "earlier folder: CUSTOM~1.$kind was not converted in place"
done
made=$(cd "$earlier" && ls | grep -v '^customers2024\.' | grep -v '^CUSTOM~1\.')
[ -z "$made" ] || fail "earlier folder: files of other names: $made"
# Once customers2023 takes CUSTOM~1, customers2024 writes under its own name and leaves them.
copy_table "$earlier" customers2023
sums "$earlier" >"$work/earlier_before.sums"
"$bin/nvbatch" --quiet "$earlier/customers2024.DBF" 2>"$work/earlier2.err" ||
    fail "earlier folder, second run: $(cat "$work/earlier2.err")"
for kind in "${NEW_KINDS[@]}"; do
    matches_expected "$earlier/customers2024.$kind" "$kind" 'CUSTOM~2' ||
        fail "earlier folder: customers2024.$kind is missing or not the converted $kind"
done
new_kinds=$(IFS='|'; echo "${NEW_KINDS[*]}")
sums "$earlier" | grep -vE " customers2024\.($new_kinds)\$" >"$work/earlier_after.sums"
cmp -s "$work/earlier_before.sums" "$work/earlier_after.sums" ||
    fail "earlier folder: files changed: $(diff "$work/earlier_before.sums" "$work/earlier_after.sums")"

[ "$failures" -eq 0 ] && echo "table_names: all checks passed"
exit $((failures > 0))
