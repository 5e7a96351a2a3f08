#!/usr/bin/env bash
# nvconv's title screen in a real terminal (tmux, 80 x 25): the texts at their places, and the
# terminal handed back exactly as found after Esc, another key, Ctrl-C, SIGTERM and SIGHUP.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/tmux_start.sh"
: "${NV_BIN:?NV_BIN must name the build folder}"
export LC_ALL=C.UTF-8
nvconv="$(cd "$NV_BIN" && pwd)/nvconv"

work=$(mktemp -d)
sock="nv_title_$$_${RANDOM}"
tm() { tmux -L "$sock" -f "$work/tmux.conf" "$@"; }
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g history-limit 0
CONF

# Runs nvconv in the pane with the terminal's settings recorded before and after.
cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
dir=$1
nvconv=$2
cd "$dir"
export TERM=xterm-256color
stty -g >before
bash -c 'echo $$ >pid; exec "$0"' "$nvconv"
echo $? >status
stty -g >after
touch done
exec sleep 600
RUN

failures=0
fail() {
    echo "FAIL [$case_name]: $*" >&2
    failures=$((failures + 1))
}

# Polls until the command succeeds or the timeout (seconds) passes.
wait_for() {
    local timeout=$1
    shift
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

screen_text() { tm capture-pane -p -t "$case_name"; }
screen_has() { screen_text | grep -qF -- "$1"; }
row_of() { screen_text | sed -n "${1}p"; }

# The text at a 1-based row and column (characters, not bytes).
expect_at() {
    local row=$1 column=$2 text=$3 line
    line=$(row_of "$row")
    local found=${line:column-1:${#text}}
    [ "$found" = "$text" ] || fail "row $row column $column: expected '$text', found '$found'"
}

start_case() {
    case_name=$1
    case_dir="$work/$case_name"
    mkdir -p "$case_dir"
    start_detached tm new-session -d -s "$case_name" -x 80 -y 25 "bash '$work/run.sh' '$case_dir' '$nvconv'"
    if ! wait_for 30 screen_has "Press any key to continue"; then
        fail "the title screen did not appear"
        screen_text >&2 || true
        return 1
    fi
}

# Waits for nvconv to end, then checks its status and the terminal it left behind.
finish_case() {
    local expected_status=$1
    if ! wait_for 30 test -e "$case_dir/done"; then
        fail "nvconv did not end"
        return 1
    fi
    local status
    status=$(cat "$case_dir/status")
    [ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"
    cmp -s "$case_dir/before" "$case_dir/after" ||
        fail "terminal settings changed: $(cat "$case_dir/before") -> $(cat "$case_dir/after")"
    local flags
    flags=$(tm display-message -p -t "$case_name" '#{alternate_on} #{cursor_flag} #{mouse_any_flag}')
    [ "$flags" = "0 1 0" ] || fail "alternate screen, cursor, mouse flags after exit: $flags"
    tm kill-session -t "$case_name"
}

# --- the title screen, then Esc: status 1 ---
if start_case escape; then
    size=$(tm display-message -p -t escape '#{pane_width}x#{pane_height}')
    [ "$size" = "80x25" ] || fail "pane is $size"
    expect_at 4 36 "T h e"
    expect_at 6 28 "K e l d r a"
    expect_at 8 38 "t o"
    expect_at 10 29 "N o r v a l e"
    expect_at 12 21 "C o n v e r s i o n   P r o g r a m"
    expect_at 15 5 "┌──────"
    expect_at 15 76 "┐"
    expect_at 16 5 "│"
    expect_at 16 76 "│"
    expect_at 17 8 "This program converts Keldra rules, reports, forms and labels"
    expect_at 18 8 "to their new Norvale formats.  But don't worry, your original"
    expect_at 19 8 "Keldra rules, forms, reports and labels will not be changed."
    expect_at 21 27 "Press any key to continue"
    expect_at 22 5 "└"
    expect_at 22 76 "┘"
    expect_at 23 1 "$(printf '═%.0s' {1..80})"
    expect_at 24 20 "Keldra Conversion Utility, 1989   (Ver 1∙3)"
    # Bright texts and the reverse-video title bar.
    tm capture-pane -p -e -t escape | sed -n 24p | grep -qF $'\e[97mKeldra Conversion' ||
        fail "version line is not bright"
    tm capture-pane -p -e -t escape | sed -n 1p | grep -qF $'\e[47m' ||
        fail "title bar is not reverse video"
    tm send-keys -t escape Escape
    finish_case 1
fi

# --- another key (an extended one too) goes on to the database picker; Esc there ends normally ---
if start_case enter; then
    tm send-keys -t enter F5
    wait_for 30 screen_has "Select the database that has files to convert" ||
        fail "the picker did not follow the title screen"
    tm send-keys -t enter Escape
    finish_case 0
fi

# --- Ctrl-C is the DOS break: status 130, terminal handed back ---
if start_case break; then
    tm send-keys -t break C-c
    finish_case 130
fi

# --- termination signals: the terminal handed back, then the signal's own status ---
for signal in TERM HUP; do
    if start_case "sig$signal"; then
        kill -"$signal" "$(cat "$case_dir/pid")"
        case $signal in TERM) finish_case 143 ;; HUP) finish_case 129 ;; esac
    fi
done

# --- stopped from outside and continued: the terminal is handed back meanwhile, then taken
# again with the whole screen drawn anew ---
if start_case stop; then
    pane_tty=$(tm display-message -p -t stop '#{pane_tty}')
    kill -TSTP "$(cat "$case_dir/pid")"
    wait_for 10 test "$(tm display-message -p -t stop '#{alternate_on}')" = 0 ||
        fail "still on the alternate screen while stopped"
    [ "$(stty -g -F "$pane_tty")" = "$(cat "$case_dir/before")" ] ||
        fail "terminal settings not handed back while stopped"
    kill -CONT "$(cat "$case_dir/pid")"
    wait_for 10 screen_has "Press any key to continue" || fail "no redraw after SIGCONT"
    [ "$(stty -g -F "$pane_tty")" != "$(cat "$case_dir/before")" ] || fail "raw mode not taken again"
    expect_at 10 29 "N o r v a l e"
    tm send-keys -t stop Escape
    finish_case 1
fi

# --- a terminal smaller than 80 x 25 shows a notice, and the screen again once enlarged ---
if start_case small; then
    tm resize-window -t small -x 60 -y 20
    wait_for 10 screen_has "Please enlarge" || fail "no notice on a 60 x 20 terminal"
    screen_has "Press any key" && fail "the screen still shows on a 60 x 20 terminal"
    tm resize-window -t small -x 80 -y 25
    wait_for 10 screen_has "Press any key to continue" || fail "no redraw after enlarging"
    screen_has "Please enlarge" && fail "the notice stayed after enlarging"
    expect_at 24 20 "Keldra Conversion Utility, 1989   (Ver 1∙3)"
    tm send-keys -t small Escape
    finish_case 1
fi

# --- the two options every program has ---
case_name=options
"$nvconv" --version | grep -Eq '^nvconv [0-9]+(\.[0-9]+)+$' || fail "--version"
"$nvconv" --help | grep -q '^Usage: nvconv' || fail "--help"
if "$nvconv" --bogus 2>/dev/null; then fail "an unknown argument was accepted"; fi

[ $failures -eq 0 ] || exit 1
echo "title screen: all cases passed"
