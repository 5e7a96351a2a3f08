#!/usr/bin/env bash
# nvbatch on a host where others can write the folders it works in, and where resources run
# short: a database's folder swapped for a link to another folder while it is converted; a
# folder, a FIFO and a file of someone else's put at the new names and taken away again while
# they are written; a new file with an ACL replaced; threads that cannot all be started.
# Races are tests of outcomes: what must hold afterwards, whatever the timing was.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=${NV_SOURCE:?}
sample=$source_dir/examples
work=$(mktemp -d /tmp/nv-hostile-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
RACE_SECONDS=3
THREAD_FOLDERS=100
OLD_KINDS=(DBF DRF RUL BRW)
NEW_KINDS=(DRN RLN BNW)

# database_copies FOLDER COUNT: COUNT copies of the sample's table, directory file, rules and
# browse table, named DB000 to DB(COUNT-1).
database_copies() {
    local folder=$1 count=$2 i extension
    mkdir -p "$folder"
    for ((i = 0; i < count; i++)); do
        for extension in "${OLD_KINDS[@]}"; do
            cp "$sample/CUSTOMER.$extension" "$folder/$(printf 'DB%03d' "$i").$extension"
        done
    done
}

hidden_names() { find "$@" -name '.nvnew-*'; }
# Waits until a racer says it has begun (it makes the file), so that nvbatch runs against it.
wait_for() {
    local tries=0
    while [ ! -e "$1" ] && [ "$tries" -lt 1000 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done
}

# 1. The folder of the databases is swapped, again and again, for a link to another folder that
# holds files under the new names (the victim's own, mode 0600). Every database is converted in
# the folder it was found in, or not at all; the other folder is left exactly as it was.
DATABASES=300
shared=$work/swap/shared
victim=$work/swap/victim
database_copies "$shared/team" "$DATABASES"
mkdir -p "$victim"
for ((i = 0; i < DATABASES; i++)); do
    for extension in "${NEW_KINDS[@]}"; do
        name=$(printf 'DB%03d' "$i").$extension
        echo "the victim's $name" >"$victim/$name"
        chmod 600 "$victim/$name"
    done
done
victim_before=$(cd "$victim" && find . -printf '%p %m %s\n' | sort && cat -- * | sha256sum)
database_copies "$work/swap/reference" "$DATABASES"
"$bin/nvbatch" -q -j 1 "$work/swap/reference" || fail "swap: the reference conversion failed"
python3 - "$shared" "$work/swap/stop" "$work/swap/begun" >"$work/swap/swaps" 2>"$work/swap/racer" <<'PY' &
import os, sys, time
shared, stop, begun = sys.argv[1], sys.argv[2], sys.argv[3]
team, moved = shared + "/team", shared + "/team.real"
swaps = 0
while not os.path.exists(stop):
    if swaps == 1:
        open(begun, "w").close()
    os.rename(team, moved)
    os.symlink("../victim", team)
    time.sleep(0.001)
    os.unlink(team)
    os.rename(moved, team)
    time.sleep(0.001)
    swaps += 1
print(swaps)
PY
racer=$!
wait_for "$work/swap/begun"
(cd "$shared" && for ((i = 0; i < DATABASES; i++)); do printf 'team/DB%03d\n' "$i"; done |
    "$bin/nvbatch" -q -j 4 --json --files-from - >"$work/swap/report.json" 2>"$work/swap/err")
status=$?
touch "$work/swap/stop"
wait "$racer"
[ "$status" -le 1 ] || fail "swap: status $status ($(tail -3 "$work/swap/err"))"
[ "$(cd "$victim" && find . -printf '%p %m %s\n' | sort && cat -- * | sha256sum)" = "$victim_before" ] ||
    fail "swap: the other folder changed: $(cd "$victim" && ls -A | head -5)"
[ -z "$(hidden_names "$work/swap")" ] || fail "swap: hidden names left: $(hidden_names "$work/swap" | head -3)"
python3 - "$work/swap/report.json" "$shared/team" "$work/swap/reference" "$DATABASES" <<'PY' ||
import json, os, sys
report, team, reference, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
status = {}
for line in open(report):
    entry = json.loads(line)
    status[os.path.basename(entry["path"])] = entry["status"]
assert len(status) == count, len(status)
converted = 0
for i in range(count):
    base = f"DB{i:03d}"
    for extension in ("DRN", "RLN", "BNW"):
        name = f"{base}.{extension}"
        here = os.path.join(team, name)
        if status[base] == "converted":
            assert open(here, "rb").read() == open(os.path.join(reference, name), "rb").read(), name
        else:
            assert status[base] == "not found", (base, status[base])
            assert not os.path.exists(here), name + " written for a database not converted"
    converted += status[base] == "converted"
assert converted > 0, "no database converted"
PY
    fail "swap: a database's new files are not as its conversion says"

# 2. Someone keeps putting a folder (with something in it), a FIFO or a file of its own at the
# new names of the databases being converted, and takes each away again. Whatever nvbatch does,
# each such folder and FIFO is under its own name when it is taken away, a file is there (its
# own, or a new file that replaced it), nothing is left under a hidden name, and every run
# either converts or names what it refused.
names=$work/names
database_copies "$names" 8
"$bin/nvbatch" -q "$names" || fail "names: the first conversion failed"
python3 - "$names" "$work/names.stop" "$work/names.log" 8 "$work/names.begun" <<'PY' 2>"$work/names.racer" &
import os, random, stat, sys, time
folder, stop, log, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
open(sys.argv[5], "w").close()
names = [f"DB{i:03d}.{ext}" for i in range(count) for ext in ("DRN", "BNW", "RLN")]
faults, placed = [], 0
rng = random.Random(29)

def settled(check):
    # An object exchanged out of its name for a moment is back at once: look a few times.
    for _ in range(20):
        if check():
            return True
        time.sleep(0.002)
    return False

def is_same(path, kind, inode):
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return False
    return st.st_ino == inode and kind(st.st_mode)

def taken_away(path, what, inode, kind):
    # Its own object, found under its name, is removed; a step that meets the moment of an
    # exchange is tried again (the folder's marker, once taken out, is not looked for again).
    marker_taken = False
    for _ in range(20):
        if not settled(lambda: is_same(path, kind, inode)):
            return f"the {what} put there is not under its name"
        try:
            if what == "folder":
                if not marker_taken:
                    if open(os.path.join(path, "marker")).read() != "inside":
                        return "the folder lost what it held"
                    os.unlink(os.path.join(path, "marker"))
                    marker_taken = True
                os.rmdir(path)
            else:
                os.unlink(path)
            return None
        except OSError:
            time.sleep(0.002)
    return f"the {what} put there could not be taken away"

while not os.path.exists(stop):
    name = rng.choice(names)
    path = os.path.join(folder, name)
    what = rng.choice(("folder", "fifo", "file"))
    staging = os.path.join(folder, "racer-folder")
    try:
        if os.path.lexists(path):
            if os.path.isdir(path) and not os.path.islink(path):
                continue
            os.unlink(path)
        if what == "folder":
            # Made whole beside the name, then put under it in one step.
            os.mkdir(staging)
            open(os.path.join(staging, "marker"), "w").write("inside")
            try:
                os.rename(staging, path)
            except OSError:
                os.unlink(os.path.join(staging, "marker"))
                os.rmdir(staging)
                continue
            kind = stat.S_ISDIR
        elif what == "fifo":
            os.mkfifo(path)
            kind = stat.S_ISFIFO
        else:
            with open(path, "w") as f:
                f.write("racer")
            kind = stat.S_ISREG
        inode = os.lstat(path).st_ino
    except OSError:
        continue  # the name was taken meanwhile: another one
    placed += 1
    time.sleep(rng.random() * 0.0005)
    if what == "file":
        # Its own file, or a new file that replaced it: anything but nothing.
        if not settled(lambda: os.path.isfile(path) and not os.path.islink(path)):
            faults.append(f"{name}: the file put there is gone")
        continue
    fault = taken_away(path, what, inode, kind)
    if fault:
        faults.append(f"{name}: {fault}")
with open(log, "w") as f:
    f.write(f"placed {placed}\n" + "".join(fault + "\n" for fault in faults))
PY
racer=$!
wait_for "$work/names.begun"
end=$((SECONDS + RACE_SECONDS))
runs=0
while [ "$SECONDS" -lt "$end" ]; do
    "$bin/nvbatch" -q -j 1 "$names" >/dev/null 2>"$work/names.err"
    status=$?
    runs=$((runs + 1))
    [ "$status" -le 1 ] || fail "names: status $status ($(tail -3 "$work/names.err"))"
    if [ "$status" -eq 1 ]; then
        grep -vqE ': cannot create: (Is a directory|File exists)$' "$work/names.err" &&
            fail "names: another failure: $(grep -vE ': cannot create: ' "$work/names.err" | head -3)"
        [ -s "$work/names.err" ] || fail "names: status 1 without a message"
    fi
done
touch "$work/names.stop"
wait "$racer"
if [ ! -s "$work/names.log" ]; then
    fail "names: the racer stopped: $(tail -3 "$work/names.racer")"
elif [ "$(wc -l <"$work/names.log")" -ne 1 ]; then
    fail "names: $(tail -n +2 "$work/names.log" | head -5)"
fi
[ -z "$(hidden_names "$names")" ] || fail "names: hidden names left: $(hidden_names "$names" | head -3)"
[ "$runs" -gt 0 ] || fail "names: nvbatch never ran"
for ((i = 0; i < 8; i++)); do
    for extension in "${OLD_KINDS[@]}"; do
        name=$(printf 'DB%03d' "$i").$extension
        cmp -s "$sample/CUSTOMER.$extension" "$names/$name" || fail "names: the old file $name changed"
    done
done

# 3. A new file with an ACL keeps it when it is converted again: the named entry and the mask
# as they were, never widened.
if command -v setfacl >/dev/null && command -v getfacl >/dev/null; then
    acl=$work/acl
    database_copies "$acl" 1
    "$bin/nvbatch" -q "$acl" || fail "acl: the first conversion failed"
    chmod 640 "$acl/DB000.DRN"
    if setfacl -m u:nobody:r "$acl/DB000.DRN" 2>/dev/null; then
        before=$(getfacl -cp "$acl/DB000.DRN")
        "$bin/nvbatch" -q "$acl" || fail "acl: the second conversion failed"
        after=$(getfacl -cp "$acl/DB000.DRN")
        [ "$after" = "$before" ] || fail "acl: the ACL changed from $before to $after"
    else
        echo "hostile_hosts: SKIP acl: this file system keeps no ACLs"
    fi
else
    echo "hostile_hosts: SKIP acl: setfacl is not installed"
fi

# 4. Threads the system will not start (a low limit on processes for an unprivileged user):
# nvbatch goes on with those it has, says so once, and converts every database.
source "$source_dir/tests/e2e/lib/unprivileged.sh"
if [ -n "$unprivileged" ]; then
    threads=$work/threads
    for ((i = 0; i < THREAD_FOLDERS; i++)); do database_copies "$threads/f$i" 1; done
    chmod 755 "$work"
    chmod -R a+rwX "$threads"
    user=$( [ "$unprivileged" = env ] && id -u || id -u nobody)
    # A task or two more than the user runs already: the limit counts every one of them. The
    # user's other tasks (other tests, when the user is the one running them) may end meanwhile:
    # a folder per thread asked for, and many of them, so that most still cannot be started.
    limit=$(($(ps -L -u "$user" -o lwp= 2>/dev/null | wc -l) + 2))
    # The leak checker's own thread at the end could find the limit taken by others' processes.
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=0 $unprivileged bash -c 'ulimit -u "$1" && exec "$2" -j "$4" -r "$3"' \
        limit "$limit" "$bin/nvbatch" "$threads" "$THREAD_FOLDERS" >"$work/threads.out" 2>"$work/threads.err"
    status=$?
    [ "$status" -eq 0 ] || fail "threads: status $status ($(head -3 "$work/threads.err"))"
    [ "$(grep -c '  directory ok  ' "$work/threads.out")" -eq "$THREAD_FOLDERS" ] ||
        fail "threads: $(grep -c '  directory ok  ' "$work/threads.out") of $THREAD_FOLDERS converted"
    [ "$(grep -c 'threads could be started' "$work/threads.err")" -eq 1 ] ||
        fail "threads: not said once: $(head -3 "$work/threads.err")"
    grep -q "^$THREAD_FOLDERS databases: $THREAD_FOLDERS converted" "$work/threads.err" ||
        fail "threads: no summary of $THREAD_FOLDERS: $(tail -2 "$work/threads.err")"
else
    echo "hostile_hosts: SKIP threads: no unprivileged user can be had here"
fi

[ "$failures" -eq 0 ] && echo "hostile_hosts: all checks passed"
exit $((failures > 0))
