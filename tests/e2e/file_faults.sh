#!/usr/bin/env bash
# File faults through nvbatch: a full disk, a file size limit, a folder without write
# permission, old files that cannot be read, old and new files that are folders, a table that
# is a dangling link. Each fault is reported on standard error with the host path of the file and
# the system's reason, the run goes on to the end
# of the run, no old file changes, a new file written by an earlier run stays whole, and no
# temporary file is left behind.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
database=$source_dir/tests/fixtures/database
work=$(mktemp -d /tmp/nv-file-faults-XXXXXX)
mounted=""
cleanup() {
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null # folders and files a case made unreadable
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

OLD_FILES=(CUST.DBF CUST.DRF CUST.BRW CUST.RUL CUST.IFA CUST.LBA CUST.RPA)
NEW_FILES=(CUST.DRN CUST.INA CUST.LNA CUST.RNA CUST.BNW CUST.RLN)

# The content of every old entry: a file by its bytes, a folder or link by its kind. A file the
# test runner cannot read either (a case made it unreadable) by its size, time and mode.
fingerprint() {
    local folder=$1 name
    for name in "${OLD_FILES[@]}"; do
        if [ -L "$folder/$name" ]; then
            echo "$name link $(readlink "$folder/$name")"
        elif [ -d "$folder/$name" ]; then
            echo "$name folder"
        elif [ -f "$folder/$name" ] && [ ! -r "$folder/$name" ]; then
            echo "$name unreadable $(stat -c '%s %Y %a' -- "$folder/$name")"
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
# status 1 (failures were reported), the progress line at the end, old files unchanged.
run_case() { # name, folder, runner...
    local name=$1 folder=$2
    shift 2
    local before
    before=$(fingerprint "$folder")
    (cd "$folder" && "$@" "$bin/nvbatch" CUST >"$work/$name.out" 2>"$work/$name.err")
    local status=$?
    [ "$status" -eq 1 ] || fail "$name: status $status, expected 1 ($(cat "$work/$name.err"))"
    [ "$(fingerprint "$folder")" = "$before" ] || fail "$name: an old file changed"
    grep -q "^$folder/CUST  directory .*  rules " "$work/$name.out" ||
        fail "$name: the run did not go on to the end: $(cat "$work/$name.out")"
}

expect_message() { # name, message line after "nvbatch: "
    grep -qxF "nvbatch: $2" "$work/$1.err" || fail "$1: no message '$2': $(cat "$work/$1.err")"
}

expect_no_message() { # name, text
    grep -qF "$2" "$work/$1.err" && fail "$1: unexpected message '$2'"
}

# The bytes of the new files there are, and no hidden temporary file beside them.
new_files() { # folder
    local name
    for name in "${NEW_FILES[@]}"; do
        [ -f "$1/$name" ] && echo "$name $(sha256sum <"$1/$name")"
    done
}
expect_no_temporary() { # name, folder
    local left
    left=$(cd "$2" && ls -A | grep '^\.nvnew-')
    [ -z "$left" ] || fail "$1: temporary files left: $left"
}
# A run that writes every new file, then the faulty run: the first run's files stay as they were.
# Each is then changed by hand, so that the faulty run has its bytes to write again (a file that
# already holds them is left alone, and nothing of it would be written).
good_run_first() { # folder
    (cd "$1" && "$bin/nvbatch" --quiet CUST 2>/dev/null) || fail "the good run before a fault failed"
    [ "$(new_files "$1" | wc -l)" -eq 6 ] || fail "the good run did not write every new file"
    local name
    for name in "${NEW_FILES[@]}"; do printf 'changed by hand\r\n' >>"$1/$name"; done
}

# What a full disk refuses: each new file is smaller than its buffer, so it reaches the disk only
# at its close, and that is where each is reported, once, with the reason, and nothing else is.
expect_full_disk_messages() { # name, folder, reason
    local name
    for name in "${NEW_FILES[@]}"; do expect_message "$1" "$2/$name: cannot close: $3"; done
    [ "$(grep -c ': cannot ' "$work/$1.err")" -eq 6 ] ||
        fail "$1: one message per new file: $(cat "$work/$1.err")"
}

# A disk that fills up: a small memory file system filled to the last block after a good run.
disk=$work/disk
mkdir -p "$disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=512k tmpfs "$disk" 2>/dev/null; then
    mounted=$disk
    cp "$database"/CUST.* "$disk"/
    good_run_first "$disk"
    earlier=$(new_files "$disk")
    dd if=/dev/zero of="$disk/FILLER" bs=1k 2>/dev/null
    run_case full_disk "$disk"
    expect_full_disk_messages full_disk "$disk" "No space left on device"
    [ "$(new_files "$disk")" = "$earlier" ] || fail "full_disk: an earlier new file changed"
    expect_no_temporary full_disk "$disk"
    umount "$disk" && mounted=""
else
    echo "file_faults: SKIP full disk: no tmpfs can be mounted here (needs root)"
fi

# A file size limit: a write past it fails with EFBIG (the program goes on) and is reported as a
# full disk is. The messages go through a pipe, out of the limit's reach.
fresh "$work/limit"
good_run_first "$work/limit"
earlier=$(new_files "$work/limit")
before=$(fingerprint "$work/limit")
(cd "$work/limit" && ulimit -f 0 && exec "$bin/nvbatch" CUST 2>&1 >/dev/null) |
    cat >"$work/size_limit.err"
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "size_limit: status $status, expected 1 ($(cat "$work/size_limit.err"))"
[ "$(fingerprint "$work/limit")" = "$before" ] || fail "size_limit: an old file changed"
expect_full_disk_messages size_limit "$work/limit" "File too large"
[ "$(new_files "$work/limit")" = "$earlier" ] || fail "size_limit: an earlier new file changed"
expect_no_temporary size_limit "$work/limit"

# A folder without write permission, as an unprivileged user (root may write anywhere).
fresh "$work/readonly"
chmod 755 "$work"
chmod 555 "$work/readonly"
if [ "$(id -u)" -eq 0 ]; then
    run_case read_only "$work/readonly" setpriv --reuid=nobody --regid=nogroup --clear-groups
else
    run_case read_only "$work/readonly" env
fi
for name in "${NEW_FILES[@]}"; do
    expect_message read_only "$work/readonly/$name: cannot create: Permission denied"
done
for name in "${NEW_FILES[@]}"; do
    [ -e "$work/readonly/$name" ] && fail "read_only: $name was written"
done
chmod 755 "$work/readonly"

# Old files that exist but cannot be read, and a folder on the way that cannot be read, as an
# unprivileged user: reported with their names, never taken as missing.
source "$source_dir/tests/e2e/lib/unprivileged.sh"
if [ -n "$unprivileged" ]; then
    fresh "$work/unreadable"
    chmod 777 "$work/unreadable"
    chmod 000 "$work/unreadable"/CUST.{DBF,DRF,IFA,LBA,RPA,BRW,RUL}
    # shellcheck disable=SC2086
    run_case unreadable "$work/unreadable" $unprivileged
    for name in "${OLD_FILES[@]}"; do
        expect_message unreadable "$work/unreadable/$name: cannot open: Permission denied"
    done
    grep -q 'forms A!  labels A!  reports A!  ' "$work/unreadable.out" ||
        fail "unreadable: the forms, labels and reports are not marked: $(cat "$work/unreadable.out")"
    for name in CUST.INA CUST.LNA CUST.RNA; do
        [ -f "$work/unreadable/$name" ] || fail "unreadable: $name was not written anew"
    done
    expect_no_temporary unreadable "$work/unreadable"
    chmod 644 "$work/unreadable"/CUST.*

    fresh "$work/hidden/inner"
    chmod 755 "$work/hidden/inner"
    # Searchable, but its names cannot be listed: by the runner who owns it (-wx) and by nobody
    # (--x).
    chmod 311 "$work/hidden"
    # shellcheck disable=SC2086
    (cd "$work" && $unprivileged "$bin/nvbatch" hidden/inner/CUST >"$work/hidden.out" 2>"$work/hidden.err")
    status=$?
    [ "$status" -eq 1 ] || fail "hidden: status $status, expected 1"
    grep -qxF "nvbatch: $work/hidden/inner/CUST: no database: Permission denied" "$work/hidden.err" ||
        fail "hidden: a database behind an unreadable folder passed: $(cat "$work/hidden.err")"
    chmod 755 "$work/hidden"
else
    echo "file_faults: SKIP unreadable files: no unprivileged user can be had here"
fi

# Old files replaced by folders, and new files that are folders.
fresh "$work/folders"
for name in CUST.DRF CUST.BRW CUST.RUL CUST.IFA; do
    rm "$work/folders/$name"
    mkdir "$work/folders/$name"
done
mkdir "$work/folders/CUST.LNA" "$work/folders/CUST.RNA"
run_case folders "$work/folders"
expect_message folders "$work/folders/CUST.BRW: cannot open: Is a directory"
expect_message folders "$work/folders/CUST.RUL: cannot open: Is a directory"
expect_message folders "$work/folders/CUST.LNA: cannot create: Is a directory"
expect_message folders "$work/folders/CUST.RNA: cannot create: Is a directory"
grep -q "^$work/folders/CUST  .*labels A!  reports A!  " "$work/folders.out" ||
    fail "folders: the failed files are not marked: $(cat "$work/folders.out")"
# A directory record that is a folder cannot be read: reported like any old file that cannot be
# read. A form that is a folder is no form at all.
expect_message folders "$work/folders/CUST.DRF: cannot open: Is a directory"
expect_no_message folders "CUST.I"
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
grep -qxF "nvbatch: $work/dangling/CUST: no database: No such file or directory" "$work/dangling.err" ||
    fail "dangling: not reported: $(cat "$work/dangling.err")"
[ "$(fingerprint "$work/dangling")" = "$before" ] || fail "dangling: an old file changed"
for name in "${NEW_FILES[@]}"; do
    [ -e "$work/dangling/$name" ] && fail "dangling: $name was written"
done
[ -e "$work/nowhere" ] && fail "dangling: the link's target was created"

[ "$failures" -eq 0 ] && echo "file_faults: all checks passed"
exit $((failures > 0))
