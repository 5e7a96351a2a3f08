#!/usr/bin/env bash
# What stands where nvbatch writes a new file: a link to an old file, a link out of the folder,
# a dangling link, a hard link to an old file, a FIFO, a folder, an unrelated long name sharing
# the alias. A link is replaced, never followed; anything else that is no file is reported at
# once. Every case: old files and the file outside unchanged byte for byte, no hang, the message
# on standard error, the exit status, no temporary file left. Then a database named through a
# link and "..".
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
database=$source_dir/tests/fixtures/database
work=$(mktemp -d /tmp/nv-new-names-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
HANG_SECONDS=20

OLD_FILES=(CUST.DBF CUST.DRF CUST.BRW CUST.RUL CUST.IFA CUST.LBA CUST.RPA)

# The bytes of a path, or its kind when it is no file.
state() {
    if [ -L "$1" ]; then
        echo "link $(readlink "$1")"
    elif [ -p "$1" ]; then
        echo "fifo"
    elif [ -d "$1" ]; then
        echo "folder"
    elif [ -f "$1" ]; then
        sha256sum <"$1"
    else
        echo "missing"
    fi
}

# A clean conversion, to compare replaced links with.
mkdir -p "$work/reference"
cp "$database"/CUST.* "$work/reference/"
(cd "$work/reference" && "$bin/nvbatch" --quiet CUST) || fail "the reference conversion failed"

# name | what to put in the folder (run inside it) | new name it takes | status | message
CASES=(
    "link_to_old|ln -s CUST.DBF CUST.DRN|CUST.DRN|0|"
    "hard_link|ln CUST.RUL CUST.RLN|CUST.RLN|0|"
    "link_outside|ln -s ../outside/outside.txt CUST.INA|CUST.INA|0|"
    "dangling_link|ln -s ../outside/missing.txt CUST.LNA|CUST.LNA|0|"
    "fifo|mkfifo CUST.DRN|CUST.DRN|1|CUST.DRN: cannot create: File exists"
    "folder|mkdir CUST.RNA|CUST.RNA|1|CUST.RNA: cannot create: Is a directory"
)

for entry in "${CASES[@]}"; do
    IFS='|' read -r name setup new_name status message <<<"$entry"
    folder=$work/$name/db
    mkdir -p "$folder" "$work/$name/outside"
    cp "$database"/CUST.* "$folder/"
    echo "a file outside the folder" >"$work/$name/outside/outside.txt"
    (cd "$folder" && eval "$setup")
    before=""
    for old in "${OLD_FILES[@]}"; do before+="$old $(state "$folder/$old")"$'\n'; done
    outside_before=$(state "$work/$name/outside/outside.txt")
    kept_before=$(state "$folder/$new_name")

    (cd "$folder" && timeout "$HANG_SECONDS" "$bin/nvbatch" CUST >"$work/$name.out" 2>"$work/$name.err")
    got=$?
    [ "$got" -ne 124 ] || fail "$name: nvbatch hung"
    [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status ($(cat "$work/$name.err"))"

    after=""
    for old in "${OLD_FILES[@]}"; do after+="$old $(state "$folder/$old")"$'\n'; done
    [ "$after" = "$before" ] || fail "$name: an old file changed"
    [ "$(state "$work/$name/outside/outside.txt")" = "$outside_before" ] ||
        fail "$name: the file outside the folder changed"
    [ -e "$work/$name/outside/missing.txt" ] && fail "$name: the link's target was created"
    if [ -n "$message" ]; then
        grep -qxF "nvbatch: $folder/$message" "$work/$name.err" ||
            fail "$name: no message '$message': $(cat "$work/$name.err")"
        [ "$(state "$folder/$new_name")" = "$kept_before" ] || fail "$name: $new_name changed"
    else
        grep -v ': warning: ' "$work/$name.err" | grep -q . &&
            fail "$name: unexpected messages: $(cat "$work/$name.err")"
        [ ! -L "$folder/$new_name" ] && [ -f "$folder/$new_name" ] ||
            fail "$name: $new_name is not a file of its own"
        cmp -s "$folder/$new_name" "$work/reference/$new_name" ||
            fail "$name: $new_name is not the converted file"
    fi
    left=$(cd "$folder" && ls -A | grep '^\.nvnew-')
    [ -z "$left" ] || fail "$name: temporary files left: $left"
done

# "my cust.dbf" and an unrelated "My Customers.drn" share the alias MYCUST~1: the directory
# file of "my cust" cannot be created, and the user's file stays as it was.
alias_folder=$work/alias
mkdir -p "$alias_folder"
cp "$database/CUST.DBF" "$alias_folder/my cust.dbf"
echo "the user's own notes" >"$alias_folder/My Customers.drn"
table_before=$(state "$alias_folder/my cust.dbf")
notes_before=$(state "$alias_folder/My Customers.drn")
(cd "$alias_folder" && timeout "$HANG_SECONDS" "$bin/nvbatch" "my cust" >"$work/alias.out" 2>"$work/alias.err")
got=$?
[ "$got" -eq 1 ] || fail "alias: status $got, expected 1 ($(cat "$work/alias.err"))"
grep -qxF "nvbatch: $alias_folder/My Customers.drn: cannot create: File exists" "$work/alias.err" ||
    fail "alias: no creation message: $(cat "$work/alias.err")"
[ "$(state "$alias_folder/My Customers.drn")" = "$notes_before" ] ||
    fail "alias: the unrelated long-named file was overwritten"
[ "$(state "$alias_folder/my cust.dbf")" = "$table_before" ] || fail "alias: the table changed"
# The other new files carry the table's own host name.
[ -f "$alias_folder/my cust.bnw" ] || fail "alias: the other new files were not written"
made=$(cd "$alias_folder" && ls -A | grep -i '^mycust~')
[ -z "$made" ] || fail "alias: new files named after the alias: $made"
left=$(cd "$alias_folder" && ls -A | grep '^\.nvnew-')
[ -z "$left" ] || fail "alias: temporary files left: $left"

# a/l is a link to a/real/deep: a/l/../CUST is a/real/CUST, as ls sees it, not the decoy a/CUST.
mkdir -p "$work/dots/a/real/deep"
cp "$database"/CUST.* "$work/dots/a/real/"
cp "$database/CUST.DBF" "$work/dots/a/CUST.DBF"
ln -s real/deep "$work/dots/a/l"
(cd "$work/dots" && "$bin/nvbatch" --quiet a/l/../CUST 2>"$work/dots.err") ||
    fail "dots: nvbatch failed: $(cat "$work/dots.err")"
[ -f "$work/dots/a/real/CUST.DRN" ] || fail "dots: the database behind the link was not converted"
[ -e "$work/dots/a/CUST.DRN" ] && fail "dots: the database beside the link was converted"

[ "$failures" -eq 0 ] && echo "new_names: all checks passed"
exit $((failures > 0))
