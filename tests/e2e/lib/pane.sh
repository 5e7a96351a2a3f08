# Helpers for driving nvconv in a tmux pane of 80 x 25 on a private server.
# The caller sets $work (a scratch folder) and calls start_pane NAME DIRECTORY PROGRAM.
source "$(dirname "${BASH_SOURCE[0]}")/tmux_start.sh"
socket="nv-$$-$RANDOM"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
stop_panes() { tmux_ kill-server 2>/dev/null || true; }

fail() {
    echo "FAIL: $*" >&2
    [[ -s "$work/last.txt" ]] && { echo "--- last screen ---" >&2; cat "$work/last.txt" >&2; }
    exit 1
}

# Starts PROGRAM in DIRECTORY inside a new pane; the wrapper notes the terminal modes around it
# and its exit status.
start_pane() {
    local name=$1 directory=$2 program=$3
    pane=$name
    printf 'set -g status off\nset -g default-terminal xterm-256color\n' >"$work/tmux.conf"
    cat >"$work/$name.sh" <<WRAPPER
#!/usr/bin/env bash
cd "$directory"
stty -g >"$work/$name.before"
TERM=xterm-256color "$program" 2>"$work/$name.stderr"
echo \$? >"$work/$name.tmp"
stty -g >"$work/$name.after"
mv "$work/$name.tmp" "$work/$name.status"
WRAPPER
    chmod +x "$work/$name.sh"
    start_detached tmux_ new-session -d -s "$name" -x 80 -y 25 "$work/$name.sh"
}

capture() { tmux_ capture-pane -p -t "$pane" >"$work/last.txt" 2>/dev/null || true; }
exited() { [[ -e "$work/$pane.status" ]]; }

# wait_for TEXT [SECONDS]: polls the screen until TEXT shows.
wait_for() {
    local text=$1 limit=${2:-10}
    local deadline=$((SECONDS + limit))
    while ((SECONDS <= deadline)); do
        capture
        grep -qF -- "$text" "$work/last.txt" && return 0
        exited && return 1
        sleep 0.05
    done
    return 1
}

keys() { tmux_ send-keys -t "$pane" "$@"; }

# Waits for the program to end; checks its status and the terminal modes it left.
expect_exit() {
    local expected=$1 deadline=$((SECONDS + 15))
    until exited; do
        ((SECONDS <= deadline)) || fail "the program did not end"
        sleep 0.05
    done
    local status
    status=$(cat "$work/$pane.status")
    [[ "$status" == "$expected" ]] || fail "exit status $status, expected $expected"
    cmp -s "$work/$pane.before" "$work/$pane.after" || fail "terminal modes changed"
}
