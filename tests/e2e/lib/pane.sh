# Helpers for driving nvconv in tmux panes of 80 x 25 on a private server.
# The caller sets $work (a scratch folder) and calls start_pane NAME DIRECTORY PROGRAM; the other
# helpers act on that pane, $pane. A failure ends the test at once; a test of several cases calls
# go_on_after_failures first: each failure is then counted in $failures and the next case runs.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_start.sh"
pane=
failures=0
end_at_first_failure=yes
# The server's socket lies in the test's own folder, never in the user's tmux folder: it goes
# with the folder, whatever becomes of the server.
tmux_() { tmux -S "$work/tmux.socket" -f "$work/tmux.conf" "$@"; }
stop_panes() { tmux_ kill-server 2>/dev/null || true; }
go_on_after_failures() { end_at_first_failure=no; }

# fail MESSAGE: reports a failure with the pane's screen and the program's standard error.
fail() {
    echo "FAIL${pane:+ [$pane]}: $*" >&2
    if [[ -n "$pane" ]] && capture; then
        echo "--- last screen ---" >&2
        cat "$work/last.txt" >&2
    fi
    if [[ -n "$pane" && -s "$work/$pane.stderr" ]]; then
        echo "--- standard error ---" >&2
        cat "$work/$pane.stderr" >&2
    fi
    [[ "$end_at_first_failure" == no ]] || exit 1
    failures=$((failures + 1))
}

# start_pane NAME DIRECTORY PROGRAM [RECORDING]: starts PROGRAM in DIRECTORY in a new pane NAME,
# which becomes $pane. A wrapper notes in $work the terminal modes before and after the program
# (NAME.before, NAME.after), its pid (NAME.pid), its standard error (NAME.stderr) and, last, its
# exit status (NAME.status); then the pane stays open, so that the terminal it left can be read.
# With RECORDING, every byte the program writes to the terminal is appended to that file.
# With JOB ("job"), the program runs as a job of a shell with job control: in a process group
# of its own, so that a stop really stops it (the wrapper's own group, led by the pane's session
# leader, is orphaned, and there the kernel discards stops); `resume_job` continues it.
start_pane() {
    local name=$1 directory=$2 program=$3 recording=${4:-} job=${5:-}
    pane=$name
    rm -f "$work/last.txt"
    printf 'set -g status off\nset -g default-terminal xterm-256color\nset -g history-limit 0\n' \
        >"$work/tmux.conf"
    cat >"$work/$name.sh" <<WRAPPER
#!/usr/bin/env bash
# A hang-up (the terminal closed) waits until the program has ended; the wrapper then ends too.
trap 'touch "$work/$name.hangup"' HUP
cd "$directory"
while [[ ! -e "$work/$name.go" ]]; do sleep 0.02; done
stty -g >"$work/$name.before"
[[ "$job" != job ]] || set -m
TERM=xterm-256color bash -c 'echo \$\$ >"\$1"; exec "\$0"' "$program" "$work/$name.pid" \
    2>"$work/$name.stderr"
status=\$?
if [[ -n "\$(jobs -ps)" ]]; then
    until [[ -e "$work/$name.resume" ]]; do sleep 0.05; done
    fg >/dev/null
    status=\$?
fi
echo \$status >"$work/$name.tmp"
stty -g >"$work/$name.after" 2>/dev/null
mv "$work/$name.tmp" "$work/$name.status"
[[ -e "$work/$name.hangup" ]] || exec sleep 600
WRAPPER
    chmod +x "$work/$name.sh"
    start_detached tmux_ new-session -d -s "$name" -x 80 -y 25 "$work/$name.sh" ||
        fail "tmux could not start the pane"
    [[ -z "$recording" ]] || tmux_ pipe-pane -o -t "$name" "cat >>'$recording'"
    touch "$work/$name.go"
}

# capture: the pane's screen as text, one line per row, into $work/last.txt; false (last.txt
# left as it was) when the pane is gone.
capture() {
    tmux_ capture-pane -p -t "$pane" >"$work/capture.txt" 2>/dev/null &&
        mv "$work/capture.txt" "$work/last.txt"
}
# row N: row N of the last screen captured.
row() { sed -n "${1}p" "$work/last.txt"; }
screen_has() { capture && grep -qF -- "$1" "$work/last.txt"; }
screen_lacks() { capture && ! grep -qF -- "$1" "$work/last.txt"; }
exited() { [[ -e "$work/$pane.status" ]]; }
program_pid() { cat "$work/$pane.pid" 2>/dev/null; }
# resume_job: the job of a pane started with "job" is continued in the foreground.
resume_job() { touch "$work/$pane.resume"; }
keys() { tmux_ send-keys -t "$pane" "$@"; }

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds; false after SECONDS.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS <= deadline)) || return 1
        sleep 0.05
    done
}

# wait_for TEXT [SECONDS]: polls the screen until TEXT shows (10 seconds unless told); false
# after that time, or as soon as the program has ended without showing it.
wait_for() {
    local text=$1 limit=${2:-10}
    local deadline=$((SECONDS + limit))
    while ((SECONDS <= deadline)); do
        screen_has "$text" && return 0
        if exited; then
            screen_has "$text"
            return
        fi
        sleep 0.05
    done
    return 1
}

# expect_exit STATUS: waits for the program to end. Its exit status must be STATUS, and the
# terminal must be as it was found: the same modes, the normal screen, the cursor shown and no
# mouse reporting. The pane is closed afterwards.
expect_exit() {
    local expected=$1 status flags
    if ! wait_until 30 exited; then
        fail "the program did not end"
    else
        status=$(cat "$work/$pane.status")
        [[ "$status" == "$expected" ]] || fail "exit status $status, expected $expected"
        cmp -s "$work/$pane.before" "$work/$pane.after" ||
            fail "terminal modes changed: $(cat "$work/$pane.before") -> $(cat "$work/$pane.after" 2>/dev/null)"
        flags=$(tmux_ display-message -p -t "$pane" '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')
        [[ "$flags" == "0 1 0" ]] || fail "alternate screen, cursor and mouse flags after the end: $flags"
    fi
    tmux_ kill-session -t "$pane" 2>/dev/null || true
}
