#!/usr/bin/env bash
# nvbatch from the command line: a table of command lines with their exit statuses and the lines
# they print; folders with and without -r; name lists; a dry run that writes nothing; resuming
# with --skip-converted; standard output that cannot be written; -j 8 against -j 1 byte for
# byte, also for names going from folder to folder; the JSON lines read by a real parser, field
# by field.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
database=$source_dir/tests/fixtures/database
sample=$source_dir/examples
work=$(mktemp -d /tmp/nvbatch-cli-XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The tree the table runs in: a sample database, a database with case-changed names, a folder
# below with two more, a link to a folder (never followed), an empty folder and a table of
# bytes that are no dBASE table (converted, with a warning).
tree=$work/tree
make_tree() {
    rm -rf "$tree"
    mkdir -p "$tree/top/sub/deeper" "$tree/empty" "$tree/elsewhere"
    cp "$sample"/CUSTOMER.* "$tree/top/"
    for f in "$sample"/CUSTOMER.*; do cp "$f" "$tree/top/sub/orders.$(basename "$f" | cut -d. -f2 | tr A-Z a-z)"; done
    cp "$sample"/CUSTOMER.* "$tree/top/sub/deeper/"
    cp "$sample"/CUSTOMER.DBF "$tree/elsewhere/LINKED.DBF"
    ln -s ../../elsewhere "$tree/top/sub/link"
    # The same bytes every time: random ones are now and then a table header by chance.
    head -c 100 /dev/zero | tr '\0' 'x' >"$tree/top/NOISE.DBF"
}

# Runs nvbatch in the tree with a status, and lines that must be on stdout and stderr (each
# line a grep -E pattern; "" for none to check, "EMPTY" for nothing at all).
expect() { # description | status | stdout patterns (;-separated) | stderr patterns | args...
    local what=$1 status=$2 out=$3 err=$4
    shift 4
    (cd "$tree" && "$bin/nvbatch" "$@") >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$status" ] || fail "$what: status $got, expected $status ($(head -3 "$work/err"))"
    check_lines "$what" stdout "$out" "$work/out"
    check_lines "$what" stderr "$err" "$work/err"
}
check_lines() { # what, stream, patterns, file
    local pattern
    if [ "$3" = EMPTY ]; then
        [ -s "$4" ] && fail "$1: $2 not empty: $(head -3 "$4")"
        return
    fi
    IFS=';' read -r -a patterns <<<"$3"
    for pattern in "${patterns[@]}"; do
        [ -z "$pattern" ] && continue
        grep -qE -- "$pattern" "$4" || fail "$1: no $2 line /$pattern/: $(head -5 "$4")"
    done
}

T=$tree
PROGRESS='  directory ok  forms A B  labels A  reports A  browse ok  rules [0-9]+$'
make_tree
#      description                status stdout                                   stderr                                             arguments
expect "no arguments"             2 EMPTY                                          '^nvbatch: no database named$;^usage: nvbatch'     
expect "unknown long option"      2 EMPTY                                          "^nvbatch: unknown option '--frobnicate'$"         --frobnicate X
expect "unknown short option"     2 EMPTY                                          "^nvbatch: unknown option '-x'$"                   -x X
expect "job count zero"           2 EMPTY                                          "^nvbatch: invalid job count '0'"                  -j 0 top
expect "job count not a number"   2 EMPTY                                          "^nvbatch: invalid job count 'many'"               --jobs=many top
expect "jobs without a count"     2 EMPTY                                          "^nvbatch: option '--jobs' needs an argument$"    top --jobs
expect "abbreviated, no count"    2 EMPTY                                          "^nvbatch: option '--jobs' needs an argument$"    top --jo
expect "-j without a count"       2 EMPTY                                          "^nvbatch: option '-j' needs an argument$;^usage: nvbatch" top -j
expect "--json with an argument"  2 EMPTY                                          "^nvbatch: option '--json' doesn't allow an argument$;^usage: nvbatch" --json=1 top
expect "--quiet with an argument" 2 EMPTY                                          "^nvbatch: option '--quiet' doesn't allow an argument$" --quiet=yes top
expect "abbreviated with one"     2 EMPTY                                          "^nvbatch: option '--help' doesn't allow an argument$" --hel=3
expect "an ambiguous abbreviation" 2 EMPTY                                         "^nvbatch: option '--s' is ambiguous; possibilities: '--skip-converted' '--strict'$;^usage: nvbatch" --s top
expect "an unambiguous one"       0 "^$T/top/CUSTOMER$PROGRESS"                    EMPTY                                              --sk --str top/CUSTOMER
expect "control bytes in an option" 2 EMPTY                                        "^nvbatch: unknown option '-\\\\x01'$" $'-\x01'
expect "control bytes, long"      2 EMPTY                                          "^nvbatch: unknown option '--\\\\x1b\\[2J'$" $'--\x1b[2J'
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$work/err" && fail "a control byte reached the message: $(od -c "$work/err" | head -3)"
# Names, field names and rule texts that hold controls or bytes that are no UTF-8 are shown
# escaped, on both outputs, whatever they hold.
mkdir -p "$T/esc"
for f in "$sample"/CUSTOMER.*; do cp "$f" "$T/esc/"$'X\e]0;PWNED\a.'"${f##*.}"; done
cp "$sample/CUSTOMER.DBF" "$T/esc/"$'bad\xff\xfe.DBF'
printf '1\r\n\033[2J\r\n0\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n0,0,0,,,,,,\r\n' >"$T/esc/"$'bad\xff\xfe.RUL'
expect "a name with controls"     0 "^$T/esc/X\\\\x1b\]0;PWNED\\\\x07$PROGRESS"  EMPTY                                   esc/$'X\e]0;PWNED\a'
expect "a name and a field that are no text" 0 "^$T/esc/bad\\\\xff\\\\xfe  directory ok" "^nvbatch: $T/esc/bad\\\\xff\\\\xfe.RUL: warning: rule 1 names \\\\x1b\[2J, which is no field" esc/$'bad\xff\xfe'
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f\x80-\xff]' "$work/out" "$work/err" &&
    fail "a control or a byte that is no UTF-8 reached the output: $(od -c "$work/out" "$work/err" | head -5)"
rm -rf "$T/esc"
expect "-0 without a list"        2 EMPTY                                          '^nvbatch: -0/--null goes with --files-from$'      -0 top
expect "--help"                   0 '^usage: nvbatch;--files-from FILE;--skip-converted' EMPTY                                        --help
expect "--version"                0 '^nvbatch \(nvconv\) [0-9]'                    EMPTY                                              --version
expect "a missing database"       1 "^$T/top/CUSTOMER$PROGRESS"                    "^nvbatch: $T/nothere: no database: No such file or directory$;^2 databases: 1 converted, 0 with problems, 1 not found \(0 warnings\), in [0-9.]+ s$" nothere top/CUSTOMER
expect "options after names"      0 EMPTY                                          EMPTY                                              top/customer.dbf -q
cp "$sample/LETTER.TXT" "$T/top/"
mkdir -p "$T/dirdb/X.DBF"
expect "a file that is no table"  1 EMPTY                                          "^nvbatch: $T/top/LETTER.TXT: no database: not a .DBF table$" top/LETTER.TXT
expect "a table that is a folder" 1 EMPTY                                          "^nvbatch: $T/dirdb/X.DBF: no database: Is a directory$" dirdb/X
rm -rf "$T/top/LETTER.TXT" "$T/dirdb"
expect "folder without -r"        0 "^$T/top/CUSTOMER.DBF$PROGRESS;^$T/top/NOISE.DBF  directory ok  forms -" "^nvbatch: $T/top/NOISE.DBF: warning: not a dBASE table;^2 databases: 2 converted, 0 with problems, 0 not found \(1 warning\)" top
expect "--strict makes a warning count" 1 "^$T/top/NOISE  "                   '^nvbatch: .*NOISE.DBF: warning: '                 --strict top/NOISE
expect "an empty folder"          0 EMPTY                                          "^nvbatch: $T/empty: warning: no database in this folder$" empty
expect "-r"                       0 "^$T/top/sub/orders.dbf  directory ok  forms A B;^$T/top/sub/deeper/CUSTOMER.DBF$PROGRESS" '^4 databases: 4 converted' -r top
grep -q LINKED "$work/out" && fail "-r followed a link to a folder"
expect "one database named twice" 0 "^$T/top/CUSTOMER$PROGRESS"                    EMPTY                                              top/CUSTOMER top/../top/customer.dbf
[ "$(wc -l <"$work/out")" -eq 1 ] || fail "a database named twice was converted twice: $(cat "$work/out")"
[ ! -e "$T/top/sub/link/LINKED.DRN" ] || fail "-r converted behind a link to a folder"

# Name lists: lines and NUL-separated names (a name with a line feed in it), from a file and
# from standard input.
make_tree
mv "$T/top/sub/orders.dbf" "$T/top/sub/two"$'\n'"lines.dbf"
printf '%s\n' top/CUSTOMER "" top/sub/deeper >"$work/list"
expect "--files-from FILE"        0 "^$T/top/CUSTOMER$PROGRESS;^$T/top/sub/deeper/CUSTOMER.DBF$PROGRESS" '^2 databases: 2 converted' --files-from "$work/list"
printf 'top/CUSTOMER\0top/sub/two\nlines.dbf\0' >"$work/list0"
expect "--files-from -0"          0 "^$T/top/CUSTOMER$PROGRESS;^$T/top/sub/two\\\\x0alines.dbf  directory ok" '^2 databases: 2 converted' -0 --files-from "$work/list0"
(cd "$tree" && printf 'top/CUSTOMER\n' | "$bin/nvbatch" --files-from - >"$work/out" 2>"$work/err") ||
    fail "--files-from - failed: $(cat "$work/err")"
grep -qE "^$T/top/CUSTOMER$PROGRESS" "$work/out" || fail "--files-from - did not convert: $(cat "$work/out")"
expect "an unreadable list"       1 EMPTY                                          "^nvbatch: $work/nolist: cannot read: No such file or directory$" --files-from "$work/nolist"

# A dry run reads everything, says what it would write, and writes nothing: no new file, no
# temporary file, not a byte changed.
make_tree
before=$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)
expect "--dry-run"                0 "^$T/top/CUSTOMER  directory ok  forms A B  labels A  reports A  browse ok  rules 6  \(dry run\)$;^  $T/top/CUSTOMER.IFB -> $T/top/CUSTOMER.INB$" '^nvbatch: .*NOISE.DBF: warning: not a dBASE' -n -r top/CUSTOMER top/NOISE
after=$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the dry run changed the tree: $(diff <(echo "$before") <(echo "$after"))"
# Its JSON says what would be written, with no size: nothing was written.
(cd "$tree" && "$bin/nvbatch" -n --json top/CUSTOMER >"$work/dry.json" 2>"$work/err") || fail "dry run --json: $(cat "$work/err")"
python3 - "$work/dry.json" <<'PY' || fail "the dry run's JSON line is not as expected: $(cat "$work/dry.json")"
import json, sys
line = json.loads(open(sys.argv[1]).read())
assert line["status"] == "would convert" and line["dry_run"] is True, line
results = [(f["kind"], f["result"], f["bytes"]) for f in line["files"]]
assert results == [("directory", "would write", None), ("form", "would write", None),
                   ("form", "would write", None), ("label", "would write", None),
                   ("report", "would write", None), ("browse", "would write", None),
                   ("rules", "would write", None)], results
PY
after=$(cd "$tree" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the dry run with --json changed the tree"

# Resuming: a second run with --skip-converted passes over what the first converted, and takes a
# database again once one of its old files changed. (File times come from a coarse clock: the
# old files are made older than any new one can be.)
make_tree
find "$tree" -exec touch -h -d '-1 min' {} +
expect "first run"                0 "^$T/top/CUSTOMER.DBF$PROGRESS"                    ""                                                 -r top
touch -d '+1 min' "$T/top/sub/deeper/CUSTOMER.IFB"
expect "--skip-converted"         0 "^$T/top/CUSTOMER.DBF  already converted$;^$T/top/sub/deeper/CUSTOMER.DBF$PROGRESS" '^4 databases: 1 converted, 0 with problems, 0 not found, 3 already converted' --skip-converted -r top

# Standard output that cannot be written: status 1 and the reason, the files still written.
make_tree
(cd "$tree" && "$bin/nvbatch" top/CUSTOMER >/dev/full 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "stdout on /dev/full: status $status"
grep -qx 'nvbatch: write error: No space left on device' "$work/err" || fail "no write error: $(cat "$work/err")"
[ -f "$T/top/CUSTOMER.DRN" ] || fail "stdout on /dev/full: nothing converted"
"$bin/nvbatch" --help >/dev/full 2>/dev/null && fail "--help on /dev/full ended with status 0"

# Errors and progress lines of each database stay together, in the order of the names, on one
# pipe; -j 8 converts varied databases to exactly the files -j 1 writes.
varied=$work/varied
mkdir -p "$varied"
i=0
for fixture in "$source_dir"/tests/fixtures/dbf/*.dbf; do
    i=$((i + 1))
    mkdir -p "$varied/one/d$i" "$varied/eight/d$i"
    for folder in one eight; do
        cp "$fixture" "$varied/$folder/d$i/DB.DBF"
        cp "$database"/CUST.{DRF,IFA,LBA,RPA,BRW,RUL} "$varied/$folder/d$i/" 2>/dev/null
        for f in "$varied/$folder/d$i"/CUST.*; do mv "$f" "$varied/$folder/d$i/DB.${f##*.}"; done
        cp "$sample"/CUSTOMER.IFB "$varied/$folder/d$i/DB.IFB"
    done
done
mkdir "$varied/one/d3/DB.LNA" "$varied/eight/d3/DB.LNA" # one failure among them
(cd "$varied/one" && "$bin/nvbatch" -j 1 -r . >"$work/one.log" 2>&1)
one_status=$?
(cd "$varied/eight" && "$bin/nvbatch" -j 8 -r . >"$work/eight.log" 2>&1)
eight_status=$?
[ "$one_status" -eq 1 ] && [ "$eight_status" -eq 1 ] || fail "-j 1 and -j 8: statuses $one_status, $eight_status"
diff <(sed 's/in [0-9.]* s$//; s#/one/#/X/#' "$work/one.log") <(sed 's/in [0-9.]* s$//; s#/eight/#/X/#' "$work/eight.log") >/dev/null ||
    fail "-j 8 printed otherwise than -j 1: $(diff "$work/one.log" "$work/eight.log" | head -5)"
diff -r "$varied/one" "$varied/eight" >/dev/null || fail "-j 8 wrote other files than -j 1"
# The failure is next to its own progress line, before the next database's.
grep -v ': warning: ' "$work/eight.log" | grep -A1 'd3/DB.LNA: cannot create' | tail -1 |
    grep -q "/eight/d3/DB.DBF  .*labels A!" ||
    fail "the failure of d3 is not beside its progress line: $(grep -A3 'd3/DB.LNA' "$work/eight.log")"
# Names that go from one folder to another and back, with a name that is no database and one
# named twice among them: the same lines, in the order of the names, whatever the jobs.
for folder in one eight; do cp "$varied/$folder/d1/DB.DBF" "$varied/$folder/d1/EXTRA.DBF"; done
interleaved=(d1/DB d2/DB d1/EXTRA nothere d2 d3 d1/DB d1)
(cd "$varied/one" && "$bin/nvbatch" -j 1 "${interleaved[@]}" >"$work/one.log" 2>&1)
(cd "$varied/eight" && "$bin/nvbatch" -j 4 "${interleaved[@]}" >"$work/eight.log" 2>&1)
diff <(sed 's/in [0-9.]* s$//; s#/one/#/X/#' "$work/one.log") <(sed 's/in [0-9.]* s$//; s#/eight/#/X/#' "$work/eight.log") >/dev/null ||
    fail "-j 4 printed otherwise than -j 1 for names from folder to folder: $(diff "$work/one.log" "$work/eight.log" | head -5)"
[ "$(grep -c '/d1/DB.DBF  \|/d1/DB  ' "$work/eight.log")" -eq 1 ] ||
    fail "a database named twice among others was converted twice: $(cat "$work/eight.log")"
diff -r "$varied/one" "$varied/eight" >/dev/null || fail "-j 4 wrote other files than -j 1"

# The JSON lines of a run with one failure and one warning, and of a name that is not UTF-8.
make_tree
mkdir "$T/top/CUSTOMER.RNA"
cp "$sample/CUSTOMER.DBF" "$T/top/"$'caf\xe9.dbf'
(cd "$tree" && "$bin/nvbatch" --json top/CUSTOMER top/NOISE.DBF nothere top/$'caf\xe9' >"$work/json" 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "json run: status $status"
python3 - "$work/json" "$T" <<'PY' || fail "the JSON lines are not as expected"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
tree = sys.argv[2]
assert len(lines) == 4, lines
customer, noise, missing, accented = (json.loads(line) for line in lines)
def check(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)
check(customer["path"] == tree + "/top/CUSTOMER", customer["path"])
check(customer["dos_path"].startswith("C:\\") and customer["dos_path"].endswith("\\TOP\\CUSTOMER"), customer["dos_path"])
check(customer["status"] == "problems", customer["status"])
kinds = [(f["kind"], f.get("letter")) for f in customer["files"]]
check(kinds == [("directory", None), ("form", "A"), ("form", "B"), ("label", "A"), ("report", "A"), ("browse", None), ("rules", None)], kinds)
report = customer["files"][4]
check(report["old"] == tree + "/top/CUSTOMER.RPA" and report["new"] == tree + "/top/CUSTOMER.RNA", report)
check(report["result"] == "given up" and report["bytes"] == 0, report)
form = customer["files"][1]
check(form["result"] == "written" and form["bytes"] > 0, form)
check(customer["errors"] == [{"path": tree + "/top/CUSTOMER.RNA", "operation": "create", "reason": "Is a directory"}], customer["errors"])
check(customer["warnings"] == [], customer["warnings"])
check(noise["status"] == "converted" and noise["errors"] == [], noise)
check(len(noise["warnings"]) == 1 and noise["warnings"][0]["path"] == tree + "/top/NOISE.DBF", noise["warnings"])
check(noise["warnings"][0]["message"].startswith("not a dBASE table"), noise["warnings"])
check(missing["status"] == "not found" and missing["dos_path"] is None and missing["files"] == [], missing)
check(missing["errors"][0]["operation"] == "find", missing["errors"])
check(accented["path"] == tree + "/top/caf\ufffd", accented["path"])
check(bytes.fromhex(accented["path_hex"]) == (tree + "/top/caf").encode() + b"\xe9", accented["path_hex"])
check(accented["status"] == "converted", accented["status"])
PY
python3 -m json.tool --json-lines "$work/json" >/dev/null || fail "json.tool cannot read the lines"

# Runs sharing one output, as xargs -P and parallel have them: each database's line goes out
# whole, so that no run cuts into another's lines.
shared=$work/shared
mkdir -p "$shared/a" "$shared/b"
for ((d = 0; d < 40; d++)); do
    for f in "$sample"/CUSTOMER.*; do
        extension=${f##*.}
        cp "$f" "$shared/a/DB$d.$extension"
        cp "$f" "$shared/b/DB$d.$extension"
    done
done
{
    "$bin/nvbatch" -j 1 --json "$shared/a" &
    "$bin/nvbatch" -j 1 --json "$shared/b" &
    wait
} >"$work/shared.json" 2>/dev/null
python3 - "$work/shared.json" <<'PY' || fail "runs sharing one output mixed their lines"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
assert len(lines) == 80, len(lines)
for line in lines:
    assert json.loads(line)["status"] == "converted", line
PY

# Databases whose lines are long (a rules file of 1,500 rules that name no field): each of
# their outputs still goes out in one write however long, so that runs sharing one file keep
# every line whole; the system calls show it where strace can trace.
long=$work/long
mkdir -p "$long/a" "$long/b"
python3 - "$long/a/MANY0.RUL" <<'PY'
import sys
groups = 1500
lines = [str(groups)]
for i in range(groups):
    lines += [f"NOFIELD{i}", "0", "", "", "", "0", "", "", "", "0,0,0,,,,,,"]
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode())
PY
for folder in a b; do
    for d in 0 1 2; do
        cp "$sample/CUSTOMER.DBF" "$long/$folder/MANY$d.DBF"
        [ -e "$long/$folder/MANY$d.RUL" ] || cp "$long/a/MANY0.RUL" "$long/$folder/MANY$d.RUL"
    done
done
{
    "$bin/nvbatch" -j 1 --json "$long/a" &
    "$bin/nvbatch" -j 1 --json "$long/b" &
    wait
} >"$work/long.json" 2>/dev/null
python3 - "$work/long.json" <<'PY' || fail "runs sharing one output cut their long lines"
import json, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8").splitlines()
assert len(lines) == 6, len(lines)
for line in lines:
    assert len(line) > 65536 and len(json.loads(line)["warnings"]) == 1500, line[:200]
PY
if command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null; then
    # fd:long-file pairs: the long output of each format must be one write, the other one too.
    for format in text json; do
        option=$([ "$format" = json ] && echo --json)
        # The leak checker cannot run under a tracer: it would only add its complaint.
        # shellcheck disable=SC2086
        ASAN_OPTIONS=detect_leaks=0 strace -f -o "$work/trace" -e trace=write \
            "$bin/nvbatch" -j 1 $option "$long/a/MANY0" >"$work/long.out" 2>"$work/long.err"
        long_fd=2 long_file=$work/long.err
        [ "$format" = json ] && long_fd=1 long_file=$work/long.out
        [ "$(stat -c %s "$long_file")" -gt 65536 ] || fail "$format: the output is not long"
        for fd in 1 2; do
            [ -s "$([ "$fd" -eq 1 ] && echo "$work/long.out" || echo "$work/long.err")" ] || continue
            writes=$(grep -cE "^[0-9]+ +write\($fd," "$work/trace")
            [ "$writes" -eq 1 ] || fail "$format: descriptor $fd written in $writes writes (the long one is $long_fd)"
        done
    done
else
    echo "nvbatch_cli: SKIP the count of writes: strace cannot trace here"
fi

[ "$failures" -eq 0 ] && echo "nvbatch_cli: all checks passed"
exit $((failures > 0))
