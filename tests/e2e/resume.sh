#!/usr/bin/env bash
# nvbatch --skip-converted passes over a database only when its last conversion is complete:
# every new file its old files call for is a regular file written since its old file and the
# table last changed. A table of what happens to the sample database between a first run and a
# second with --skip-converted, and what the second must do; a database it converts again is
# passed over by a third, and ends with exactly the expected new files.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
sample=$source_dir/examples
expected=$source_dir/tests/e2e/expected
work=$(mktemp -d /tmp/nvbatch-resume-XXXXXX)
trap 'chmod -R u+rw "$work" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
chmod 755 "$work" # the other user goes in too
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Root reads every file: a file it may not read needs another user.
source "$source_dir/tests/e2e/lib/unprivileged.sh"

# A rules file whose one rule names no field of the table: it keeps no rule, so no .RLN.
no_rule() { printf '1\r\nGHOST\r\n0,1\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n0,0,0,,,,,,\r\n' >CUSTOMER.RUL; }

# Each case: what is done to the folder before the first run, the user of the first run
# (root: as the test runs; unprivileged: another), what is done between the runs, and what the
# second run does (skip: "already converted"; convert). ":" does nothing.
cases=(
    "complete|:|root|:|skip"
    "a new file removed|:|root|rm CUSTOMER.INB|convert"
    "an interrupted run, the last files missing|:|root|rm CUSTOMER.LNA CUSTOMER.RNA CUSTOMER.BNW CUSTOMER.RLN|convert"
    "the rules file alone missing|:|root|rm CUSTOMER.RLN|convert"
    "a new file that is a link|:|root|ln -sf CUSTOMER.DRN CUSTOMER.BNW|convert"
    "a failed file later mended|mkdir CUSTOMER.RNA|root|rmdir CUSTOMER.RNA|convert"
    "an old companion file touched|:|root|touch CUSTOMER.BRW|convert"
    "an old file's permissions changed|:|root|chmod 600 CUSTOMER.DRF|convert"
    "the table touched|:|root|touch CUSTOMER.DBF|convert"
    "a rules file that keeps no rule|no_rule|root|:|skip"
    "no rules file|rm CUSTOMER.RUL|root|:|skip"
    "an unreadable old file made readable|chmod 000 CUSTOMER.LBA|unprivileged|chmod 644 CUSTOMER.LBA|convert"
    "an old file that could not be read, untouched|chmod 000 CUSTOMER.LBA|unprivileged|:|convert"
)

run() { # folder user args...: nvbatch in the folder, its progress lines in $work/out
    local folder=$1 user=$2
    shift 2
    local as=""
    [ "$user" = unprivileged ] && as=$unprivileged
    # shellcheck disable=SC2086
    (cd "$folder" && $as "$bin/nvbatch" "$@" CUSTOMER >"$work/out" 2>"$work/err")
}

n=0
for row in "${cases[@]}"; do
    IFS='|' read -r what before user between second <<<"$row"
    if [ "$user" = unprivileged ] && [ -z "$unprivileged" ]; then
        echo "resume: SKIP $what: no other user to read as"
        continue
    fi
    n=$((n + 1))
    folder=$work/case$n
    mkdir "$folder"
    cp "$sample"/CUSTOMER.* "$folder/"
    [ "$user" = unprivileged ] && chmod 777 "$folder"
    (cd "$folder" && eval "$before")
    run "$folder" "$user"
    if [ "$user" = unprivileged ]; then
        grep -q "labels A!" "$work/out" || fail "$what: the first run read the label: $(cat "$work/out")"
    fi
    (cd "$folder" && eval "$between")
    (cd "$folder" && sha256sum CUSTOMER.{DBF,DRF,IFA,IFB,LBA,RPA,BRW} 2>/dev/null) >"$work/old.sums"
    # Without root the second run reads as the first did: a file the first could not read still
    # cannot be read, and the database is tried again, not passed over.
    if [ "$user" = unprivileged ] && [ "$(id -u)" -ne 0 ] && [ "$between" = : ]; then
        second=fails_again
    fi
    run "$folder" root --skip-converted
    status=$?
    if [ "$second" = fails_again ]; then
        [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
        grep -q "CUSTOMER.LBA: cannot open: Permission denied" "$work/err" ||
            fail "$what: the unreadable file is not named: $(cat "$work/err")"
        grep -q "labels A!" "$work/out" || fail "$what: not tried again: $(cat "$work/out")"
        continue
    fi
    if [ "$second" = skip ]; then
        [ "$status" -eq 0 ] || fail "$what: status $status ($(head -2 "$work/err"))"
        grep -qx "$folder/CUSTOMER  already converted" "$work/out" ||
            fail "$what: not passed over: $(cat "$work/out")"
        continue
    fi
    [ "$status" -eq 0 ] || fail "$what: status $status ($(head -2 "$work/err"))"
    grep -q "^$folder/CUSTOMER  directory ok  forms A B  labels A  reports A  browse ok  rules 6$" "$work/out" ||
        fail "$what: not converted again: $(cat "$work/out")"
    (cd "$folder" && sha256sum --quiet -c "$work/old.sums") || fail "$what: an old file changed"
    for file in "$expected"/CUSTOMER.*; do
        name=$(basename "$file")
        [ -f "$folder/$name" ] && [ ! -L "$folder/$name" ] || fail "$what: $name is no file"
        cmp -s "$file" "$folder/$name" || fail "$what: $name differs from the expected file"
    done
    run "$folder" root --skip-converted
    grep -qx "$folder/CUSTOMER  already converted" "$work/out" ||
        fail "$what: converted once more after a complete conversion: $(cat "$work/out")"
done

[ "$failures" -eq 0 ] && echo "resume: all checks passed"
exit $((failures > 0))
