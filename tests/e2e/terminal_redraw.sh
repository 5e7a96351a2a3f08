#!/usr/bin/env bash
# nvconv keeps its screen on the terminal where the terminal changes under it: a stop that the
# kernel discards (nvconv leading its own session), a resize while a conversion runs (no key is
# awaited then), and the line editor's cursor shapes, sent as DECSCUSR and put back to the
# terminal's default on the way out. The pane's raw output is recorded with pipe-pane.
set -euo pipefail
bin=$(cd "${NV_BIN:?}" && pwd)
source_dir=$(cd "${NV_SOURCE:?}" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
work=$(mktemp -d)
source "$source_dir/tests/e2e/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT

data="$work/data"
mkdir "$data"
cp "$source_dir"/tests/fixtures/database/CUST.* "$data/"

# record: the pane's output from now on, into $work/$pane.raw.
record() {
    : >"$work/$pane.raw"
    tmux_ pipe-pane -O -t "$pane" "cat >>'$work/$pane.raw'"
}
# recorded PATTERN: the recording, with escapes shown as ^[, matches the glob PATTERN.
recorded() { [[ "$(cat -v "$work/$pane.raw")" == $1 ]]; }
wait_recorded() { # pattern what
    local deadline=$((SECONDS + 10))
    until recorded "$1"; do
        ((SECONDS <= deadline)) || fail "$2"
        sleep 0.05
    done
}
state_of() { cut -d' ' -f3 "/proc/$1/stat"; }

# --- SIGTSTP to nvconv as the leader of its terminal's session: its process group is orphaned,
# so the kernel discards the stop. nvconv hands the terminal back, finds itself still running,
# and takes the terminal again with the whole screen redrawn. ---
printf 'set -g status off\nset -g default-terminal xterm-256color\n' >"$work/tmux.conf"
pane=leader
start_detached tmux_ new-session -d -s leader -x 80 -y 25 \
    "cd '$data' && TERM=xterm-256color exec '$bin/nvconv'"
wait_for "Press any key to continue" || fail "leader: no title screen"
pid=$(tmux_ display -p -t leader '#{pane_pid}')
read -r _ comm _ _ _ session _ <"/proc/$pid/stat"
[[ "$comm" == "(nvconv)" && "$session" == "$pid" ]] || fail "leader: nvconv does not lead its session"
record
kill -TSTP "$pid"
wait_recorded '*^[[?1049l*^[[?1049h*Press any key to continue*' \
    "leader: the screen was not taken back and redrawn after the discarded stop"
[[ "$(state_of "$pid")" != T ]] || fail "leader: nvconv stopped"
[[ "$(tmux_ display -p -t leader '#{alternate_on}')" == 1 ]] || fail "leader: not on the alternate screen"
stty -a -F "$(tmux_ display -p -t leader '#{pane_tty}')" | grep -q -- '-icanon' ||
    fail "leader: the terminal is not in raw mode again"
keys Space # keys still work, read raw
wait_for "Select the database that has files to convert" || fail "leader: no picker after a key"
keys Escape
deadline=$((SECONDS + 15))
# Ended: gone, or a zombie that tmux has not reaped yet.
until [[ ! -e "/proc/$pid" || "$(state_of "$pid" 2>/dev/null)" == Z ]]; do
    ((SECONDS <= deadline)) || fail "leader: nvconv did not end"
    sleep 0.05
done
wait_recorded '*^[[0 q^[[?25h^[[?1036r^[[?1049l' "leader: the terminal was not handed back at the end"

# --- made smaller than 80 x 25 and larger again while a database converts: the notice shows
# during the conversion, then the progress screen whole, and the completion screen equals that
# of a run without a resize. Twenty-six large reports (hard links to one file) make the
# conversion take a while. ---
big="$work/big"
mkdir "$big"
cp "$data"/CUST.* "$big/"
entries=32767
{
    sed '/^10\r$/q' "$data/CUST.RPA" | sed '$d'
    printf '%d\r\n' "$entries"
    head -n $((entries * 4)) < <(yes $'1,1,1,10,25,1,1,7\r\nN\r\n\r\nNAME\r')
    printf '0\r\n132,2,0,1\r\n'
} >"$big/CUST.RPA"
for letter in {B..Z}; do ln "$big/CUST.RPA" "$big/CUST.RP$letter"; done

start_pane reference "$data" "$bin/nvconv"
wait_for "Press any key to continue" || fail "reference: no title screen"
keys Space
wait_for "Select the database that has files to convert" || fail "reference: no picker"
keys Enter
wait_for "Convert more files to Norvale? : " 30 || fail "reference: no completion screen"
tmux_ capture-pane -p -e -t reference >"$work/completion.expected"
keys n
expect_exit 0

start_pane resize "$big" "$bin/nvconv"
wait_for "Press any key to continue" || fail "resize: no title screen"
record
keys Space
wait_for "Select the database that has files to convert" || fail "resize: no picker"
keys Enter
wait_for "Reports    : A" 30 || fail "resize: the reports are not converted"
tmux_ resize-window -t resize -x 60 -y 20
wait_for "Please enlarge" 30 || fail "resize: no notice on the small terminal"
tmux_ resize-window -t resize -x 80 -y 25
wait_for "Convert more files to Norvale? : " 120 || fail "resize: no completion screen"
# The notice, then the progress screen drawn whole again, while the conversion still ran.
recorded '*Please enlarge*Converting...*' ||
    fail "resize: no notice and redrawn progress screen during the conversion"
# Polled: the pane may not have taken in the whole frame yet.
deadline=$((SECONDS + 5))
until tmux_ capture-pane -p -e -t resize >"$work/completion.found" &&
    cmp -s "$work/completion.expected" "$work/completion.found"; do
    ((SECONDS <= deadline)) || {
        diff "$work/completion.expected" "$work/completion.found" >&2
        fail "resize: the completion screen differs from that of a run without a resize"
    }
    sleep 0.05
done
keys n
expect_exit 0

# --- the name line's cursor: a blinking block in insert mode, a blinking underline in
# overwrite mode; the terminal's default shape again as the terminal is handed back ---
start_pane shape "$data" "$bin/nvconv"
wait_for "Press any key to continue" || fail "shape: no title screen"
record
keys Space
wait_for "Select the database that has files to convert" || fail "shape: no picker"
keys Q # opens the name line, in insert mode
wait_for "convert: Q" || fail "shape: no name line"
wait_recorded '*^[[1 q*' "shape: no block cursor in insert mode"
keys IC
wait_recorded '*^[[1 q*^[[3 q*' "shape: no underline cursor in overwrite mode"
keys Escape # back to the list
wait_recorded '*^[[3 q*^[[?25l*' "shape: the cursor stays shown in the list"
keys Escape
expect_exit 0
wait_recorded '*^[[0 q^[[?25h^[[?1036r^[[?1049l' "shape: the default cursor shape is not put back"

echo "terminal_redraw: all cases passed"
