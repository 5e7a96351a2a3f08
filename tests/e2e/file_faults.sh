#!/usr/bin/env bash
# File faults through nvbatch: a full disk, a folder without write permission, old and new
# files that are folders, a table that is a dangling link. Each fault gives its prompt on
# standard error, Continue goes on to the end of the run, and no old file changes.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
database=$source_dir/tests/fixtures/database
work=$(mktemp -d /tmp/nv-file-faults-XXXXXX)
mounted=""
cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

OLD_FILES=(CUST.DBF CUST.DRF CUST.BRW CUST.RUL CUST.IFA CUST.LBA CUST.RPA)
NEW_FILES=(CUST.DRN CUST.INA CUST.LNA CUST.RNA CUST.BNW CUST.RLN)

# The content of every old entry: a file by its bytes, a folder or link by its kind.
fingerprint() {
    local folder=$1 name
    for name in "${OLD_FILES[@]}"; do
        if [ -L "$folder/$name" ]; then
            echo "$name link $(readlink "$folder/$name")"
        elif [ -d "$folder/$name" ]; then
            echo "$name folder"
        elif [ -f "$folder/$name" ]; then
            echo "$name $(sha256sum <"$folder/$name")"
        else
            echo "$name missing"
        fi
    done
}

fresh() { # folder: a new copy of the database
    rm -rf "$1"
    mkdir -p "$1"
    cp "$database"/CUST.* "$1"/
}

# Runs nvbatch on folder/CUST (as the given user prefix, if any) and checks the common ground:
# status 1 (prompts were reported), the progress line at the end, old files unchanged.
run_case() { # name, folder, runner...
    local name=$1 folder=$2
    shift 2
    local before
    before=$(fingerprint "$folder")
    (cd "$folder" && "$@" "$bin/nvbatch" CUST >"$work/$name.out" 2>"$work/$name.err")
    local status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, expected 1 ($(cat "$work/$name.err"))"
    [ "$(fingerprint "$folder")" = "$before" ] || fail "$name: an old file changed"
    grep -q '\\CUST  directory done .* rules ' "$work/$name.out" ||
        fail "$name: the run did not go on to the end: $(cat "$work/$name.out")"
}

expect_prompt() { # name, prompt line
    grep -qxF "nvbatch: Error: $2" "$work/$1.err" || fail "$1: no prompt '$2': $(cat "$work/$1.err")"
}

expect_no_prompt() { # name, prompt line
    grep -qF "$2" "$work/$1.err" && fail "$1: unexpected prompt '$2'"
}

# The writes a full disk refuses: each writer's first failing write, then the directory file's
# later lines (it goes on line by line); the other writers stop at their first failure.
expect_full_disk_prompts() { # name
    [ "$(grep -cxF 'nvbatch: Error: Error Writing header' "$work/$1.err")" -eq 6 ] ||
        fail "$1: one header prompt per new file: $(cat "$work/$1.err")"
    expect_prompt "$1" "Error Writing .DRN directory file"
}

# A disk that fills up: a small memory file system filled to the last block after the copy.
disk=$work/disk
mkdir -p "$disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=512k tmpfs "$disk" 2>/dev/null; then
    mounted=$disk
    cp "$database"/CUST.* "$disk"/
    dd if=/dev/zero of="$disk/FILLER" bs=1k 2>/dev/null
    run_case full_disk "$disk"
    expect_full_disk_prompts full_disk
    umount "$disk" && mounted=""
else
    echo "file_faults: no tmpfs mount here; the full disk is tried through /dev/full only"
fi

# The same through /dev/full standing where each new file goes.
fresh "$work/devfull"
for name in "${NEW_FILES[@]}"; do ln -s /dev/full "$work/devfull/$name"; done
run_case dev_full "$work/devfull"
expect_full_disk_prompts dev_full

# A folder without write permission, as an unprivileged user (root may write anywhere).
fresh "$work/readonly"
chmod 755 "$work"
chmod 555 "$work/readonly"
if [ "$(id -u)" -eq 0 ]; then
    run_case read_only "$work/readonly" setpriv --reuid=nobody --regid=nogroup --clear-groups
else
    run_case read_only "$work/readonly" env
fi
for prompt in "Error Creating DRF file" "Error Opening form file" "Error Opening label file" \
    "Error Opening report file" "Error Opening browse table" "Error Creating rules file"; do
    expect_prompt read_only "$prompt"
done
for name in "${NEW_FILES[@]}"; do
    [ -e "$work/readonly/$name" ] && fail "read_only: $name was written"
done
chmod 755 "$work/readonly"

# Old files replaced by folders, and new files that are folders.
fresh "$work/folders"
for name in CUST.DRF CUST.BRW CUST.RUL CUST.IFA; do
    rm "$work/folders/$name"
    mkdir "$work/folders/$name"
done
mkdir "$work/folders/CUST.LNA" "$work/folders/CUST.RNA"
run_case folders "$work/folders"
expect_prompt folders "Error Opening browse file"
expect_prompt folders "Error Opening rules file"
expect_prompt folders "Error Opening label file"
expect_prompt folders "Error Opening report file"
# A directory record that cannot be read is left out without a word, and a form that is a
# folder is no form at all.
expect_no_prompt folders "DRF"
expect_no_prompt folders "form file"
grep -q 'forms -' "$work/folders.out" || fail "folders: a folder counted as a form"
[ -f "$work/folders/CUST.DRN" ] || fail "folders: the directory file was not written"
[ -f "$work/folders/CUST.BNW" ] || fail "folders: the browse table was not written"

# A table that is a dangling link is no database: reported, nothing written, nothing changed.
fresh "$work/dangling"
rm "$work/dangling/CUST.DBF"
ln -s "$work/nowhere/CUST.DBF" "$work/dangling/CUST.DBF"
before=$(fingerprint "$work/dangling")
(cd "$work/dangling" && "$bin/nvbatch" CUST >"$work/dangling.out" 2>"$work/dangling.err")
status=$?
[ "$status" -eq 1 ] || fail "dangling: status $status, expected 1"
grep -qxF "nvbatch: no database CUST" "$work/dangling.err" ||
    fail "dangling: not reported: $(cat "$work/dangling.err")"
[ "$(fingerprint "$work/dangling")" = "$before" ] || fail "dangling: an old file changed"
for name in "${NEW_FILES[@]}"; do
    [ -e "$work/dangling/$name" ] && fail "dangling: $name was written"
done
[ -e "$work/nowhere" ] && fail "dangling: the link's target was created"

[ "$failures" -eq 0 ] && echo "file_faults: all checks passed"
exit $((failures > 0))
