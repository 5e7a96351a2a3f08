#!/usr/bin/env bash
# Terminal faults under tmux: Ctrl-C at the title screen, at the picker and on the name line,
# every signal that ends a process sent to nvconv, the terminal closed under it, and the
# terminal made smaller than 80 x 25 and larger again while the picker is open. A wrapper in
# the pane records the terminal's modes before and after nvconv (stty -g); they must match
# every time, with the normal screen back and the cursor visible.
set -u
bin=$(cd "${NV_BIN:?}" && pwd)
command -v tmux >/dev/null || { echo "terminal_faults: tmux missing (scripts/setup.sh installs it)"; exit 1; }
work=$(mktemp -d /tmp/nv-terminal-faults-XXXXXX)
source "$(dirname "${BASH_SOURCE[0]}")/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT
go_on_after_failures

mkdir -p "$work/data"
cp "$NV_SOURCE"/tests/fixtures/database/CUST.* "$work/data"/
# The signals that dump core leave no core files behind.
ulimit -c 0

# A fresh pane of 80 x 25 with nvconv on its title screen. pane.sh's wrapper outlives a hang-up
# until nvconv has ended, and stays open afterwards so the screen state can be read.
start() { # case name
    start_pane "$1" "$work/data" "$bin/nvconv"
    wait_for "Press any key to continue" || fail "no title screen"
}

# Past the title screen to the picker; false (a failure, and the case ended) when it does not come.
to_picker() {
    keys Enter
    wait_for "Select the database" && return 0
    fail "no picker after the title screen"
    tmux_ kill-session -t "$pane" 2>/dev/null
    return 1
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Ctrl-C at the title screen.
start ctrl_c_title
keys C-c
expect_exit 130

# Signals that end a process, sent to nvconv while the terminal stays: handed back, ended by
# the signal. (SIGSEGV, SIGBUS, SIGFPE and SIGILL go to the sanitizers' handlers in test builds.)
for signal in HUP INT QUIT TERM ABRT USR1 USR2 ALRM PIPE XCPU VTALRM PROF TRAP SYS IO PWR STKFLT \
    RTMIN RTMIN+5 RTMAX; do
    start "signal_${signal/+/_}"
    nvconv_pid=$(program_pid)
    [ -n "$nvconv_pid" ] || fail "nvconv not found in the pane"
    kill -s "$signal" "$nvconv_pid"
    expect_exit $((128 + $(kill -l "$signal")))
done

# The terminal closed under nvconv: it ends instead of spinning on a terminal that is gone.
start sighup_close
nvconv_pid=$(program_pid)
[ -n "$nvconv_pid" ] || fail "nvconv not found in the pane"
tmux_ kill-session -t "$pane"
wait_until 10 ended "$nvconv_pid" || {
    fail "nvconv still runs after its terminal closed"
    kill -KILL "$nvconv_pid" 2>/dev/null
}

# Ctrl-C at the picker.
start ctrl_c_picker
if to_picker; then
    keys C-c
    expect_exit 130
fi

# Ctrl-C on the name line (a letter typed in the list opens it).
start ctrl_c_name_line
if to_picker; then
    keys Q
    wait_for "convert: Q" || fail "no name line"
    keys C-c
    expect_exit 130
fi

# Smaller than 80 x 25 and back while the picker is open: the picker comes back whole and F9
# still leaves normally.
start resize
if to_picker; then
    tmux_ resize-window -t "$pane" -x 60 -y 20
    wait_until 10 screen_lacks "Select the database" || fail "the picker stays on a small terminal"
    tmux_ resize-window -t "$pane" -x 80 -y 25
    wait_for "Select the database" || fail "the picker did not come back"
    keys F9
    expect_exit 0
fi

[ "$failures" -eq 0 ] && echo "terminal_faults: all checks passed"
exit $((failures > 0))
