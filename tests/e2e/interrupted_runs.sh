#!/usr/bin/env bash
# A run of nvbatch that replaces the new files of a few hundred databases, ended at a random
# point by SIGINT, SIGTERM, SIGHUP or SIGPIPE (from | head), leaves no hidden temporary file
# and no old file changed, ends with the signal, and --skip-converted then converts exactly the
# databases it left unfinished, after which every new file is the one a whole run writes. Once
# more with SIGKILL, which may leave a hidden .nvnew- file that the run after it passes over and
# that find ... -delete clears, as the manual page says.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
sample=$source_dir/examples
work=$(mktemp -d /tmp/nvbatch-interrupted-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Job control: a job started in the background keeps SIGINT (without it the shell ignores it).
set -m

FOLDERS=10
PER_FOLDER=30
OLD_EXTENSIONS=(DBF DRF IFA IFB LBA RPA BRW RUL)
NEW_EXTENSIONS=(DRN INA INB LNA RNA BNW RLN)
MAX_DELAY_MS=600 # a whole run takes about a second in the sanitizer build

tree=$work/tree
for ((f = 0; f < FOLDERS; f++)); do
    mkdir -p "$tree/F$f"
    for ((d = 0; d < PER_FOLDER; d++)); do
        for extension in "${OLD_EXTENSIONS[@]}"; do
            cp "$sample/CUSTOMER.$extension" "$tree/F$f/DB$d.$extension"
        done
    done
done
# What a whole run writes, and the old files as they must stay.
cp -r "$tree" "$work/reference"
"$bin/nvbatch" -q -r "$work/reference" || fail "the reference run failed"
"$bin/nvbatch" -q -r "$tree" || fail "the first run failed"
old_files() { # NUL-separated
    find "$tree" -type f \( -name '*.DBF' -o -name '*.DRF' -o -name '*.IF?' -o -name '*.LB?' \
        -o -name '*.RP?' -o -name '*.BRW' -o -name '*.RUL' \) -print0
}
old_sums() { old_files | sort -z | xargs -0 sha256sum; }
old_sums >"$work/old.sums"
[ "$(grep -c . "$work/old.sums")" -eq $((FOLDERS * PER_FOLDER * ${#OLD_EXTENSIONS[@]})) ] ||
    fail "the old files are not told apart"

# The databases whose new files are not all written since their old files were touched.
unfinished() {
    local table base extension
    for table in "$tree"/F*/DB*.DBF; do
        base=${table%.DBF}
        for extension in "${NEW_EXTENSIONS[@]}"; do
            if [ ! -f "$base.$extension" ] || [ ! "$base.$extension" -nt "$work/touched" ]; then
                echo "$table"
                break
            fi
        done
    done | sort
}

# Every old file changes (its time, not its bytes), so that a run must replace every new file;
# the marker is as old as they are, and every new file written after the pause is newer.
touch_old_files() {
    touch "$work/touched"
    old_files | xargs -0 touch
    sleep 0.05
}

interrupt() { # signal jobs: one run ended by the signal at a random point; its status
    local signal=$1 jobs=$2 delay=$((RANDOM % MAX_DELAY_MS + 1))
    if [ "$signal" = PIPE ]; then
        "$bin/nvbatch" -j "$jobs" -r "$tree" 2>/dev/null | head -n $((delay / 3 + 1)) >/dev/null
        return "${PIPESTATUS[0]}"
    fi
    "$bin/nvbatch" -q -j "$jobs" -r "$tree" 2>/dev/null &
    local pid=$!
    sleep "$(printf '0.%03d' "$delay")"
    kill -s "$signal" "$pid" 2>/dev/null
    wait "$pid"
}

resume_and_check() { # what
    local what=$1 converted expected
    expected=$(unfinished)
    "$bin/nvbatch" -r --skip-converted "$tree" >"$work/resumed" 2>"$work/resumed.err" ||
        fail "$what: the resumed run failed: $(head -3 "$work/resumed.err")"
    converted=$(grep -v '  already converted$' "$work/resumed" | sed 's/  directory .*//' | sort)
    [ "$converted" = "$expected" ] ||
        fail "$what: --skip-converted converted $(echo "$converted" | grep -c .) databases, $(echo "$expected" | grep -c .) were unfinished: $(diff <(echo "$expected") <(echo "$converted") | head -5)"
    diff -r -x '.nvnew-*' "$work/reference" "$tree" >/dev/null ||
        fail "$what: the new files differ from a whole run's: $(diff -rq -x '.nvnew-*' "$work/reference" "$tree" | head -3)"
    old_sums | cmp -s - "$work/old.sums" || fail "$what: an old file changed"
}

rounds=0
for signal in INT TERM HUP PIPE INT TERM PIPE USR1; do
    for jobs in 1 4; do
        rounds=$((rounds + 1))
        what="SIGPIPE"
        [ "$signal" = PIPE ] || what="SIG$signal"
        what="$what, -j $jobs, round $rounds"
        touch_old_files
        interrupt "$signal" "$jobs" 2>/dev/null
        status=$?
        number=$(kill -l "$signal")
        [ "$status" -eq 0 ] || [ "$status" -eq $((128 + number)) ] ||
            fail "$what: the run ended with status $status, not by the signal"
        left=$(find "$tree" -name '.nvnew-*' | head -3)
        [ -z "$left" ] || fail "$what: left behind: $left"
        resume_and_check "$what"
    done
done

# SIGKILL cannot be caught: what it leaves, the next run's listings pass over, and find clears.
touch_old_files
interrupt KILL 4 2>/dev/null
resume_and_check "SIGKILL"
find "$tree" -name '.nvnew-*' -delete
[ -z "$(find "$tree" -name '.nvnew-*')" ] || fail "SIGKILL: find did not clear what was left"

[ "$failures" -eq 0 ] && echo "interrupted_runs: all checks passed ($rounds interrupted runs and one killed)"
exit $((failures > 0))
