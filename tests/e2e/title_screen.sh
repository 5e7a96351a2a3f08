#!/usr/bin/env bash
# nvconv's title screen in a real terminal (tmux, 80 x 25): the texts at their places, and the
# terminal handed back exactly as found after Esc, another key, Ctrl-C, SIGTERM and SIGHUP.
set -euo pipefail
: "${NV_BIN:?NV_BIN must name the build folder}"
export LC_ALL=C.UTF-8
nvconv="$(cd "$NV_BIN" && pwd)/nvconv"

work=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/lib/pane.sh"
trap 'stop_panes; rm -rf "$work"' EXIT
go_on_after_failures

# The text at a 1-based row and column (characters, not bytes).
expect_at() {
    local row=$1 column=$2 text=$3 line
    capture || true
    line=$(row "$row")
    local found=${line:column-1:${#text}}
    [ "$found" = "$text" ] || fail "row $row column $column: expected '$text', found '$found'"
}

# A new pane with nvconv on its title screen, in an empty folder; false when the title screen
# does not come.
start_case() { # case name [job]
    mkdir -p "$work/$1"
    start_pane "$1" "$work/$1" "$nvconv" "" "${2-}"
    wait_for "Press any key to continue" 30 || {
        fail "the title screen did not appear"
        return 1
    }
}

on_normal_screen() { [ "$(tmux_ display-message -p -t "$pane" '#{alternate_on}')" = 0 ]; }

# --- the title screen, then Esc: status 1 ---
if start_case escape; then
    size=$(tmux_ display-message -p -t escape '#{pane_width}x#{pane_height}')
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
    tmux_ capture-pane -p -e -t escape | sed -n 24p | grep -qF $'\e[97mKeldra Conversion' ||
        fail "version line is not bright"
    tmux_ capture-pane -p -e -t escape | sed -n 1p | grep -qF $'\e[47m' ||
        fail "title bar is not reverse video"
    keys Escape
    expect_exit 1
fi

# --- another key (an extended one too) goes on to the database picker; Esc there ends normally ---
if start_case enter; then
    keys F5
    wait_for "Select the database that has files to convert" 30 ||
        fail "the picker did not follow the title screen"
    keys Escape
    expect_exit 0
fi

# --- Ctrl-C is the DOS break: status 130, terminal handed back ---
if start_case break; then
    keys C-c
    expect_exit 130
fi

# --- termination signals: the terminal handed back, then the signal's own status ---
for signal in TERM HUP; do
    if start_case "sig$signal"; then
        kill -"$signal" "$(program_pid)"
        case $signal in TERM) expect_exit 143 ;; HUP) expect_exit 129 ;; esac
    fi
done

# --- stopped from outside and continued by the shell: the terminal is handed back meanwhile,
# then taken again with the whole screen drawn anew ---
if start_case stop job; then
    pane_tty=$(tmux_ display-message -p -t stop '#{pane_tty}')
    kill -TSTP "$(program_pid)"
    wait_until 10 on_normal_screen || fail "still on the alternate screen while stopped"
    wait_until 10 grep -q '^[^ ]* [^ ]* T' "/proc/$(program_pid)/stat" || fail "not stopped"
    [ "$(stty -g -F "$pane_tty")" = "$(cat "$work/stop.before")" ] ||
        fail "terminal settings not handed back while stopped"
    resume_job
    wait_for "Press any key to continue" || fail "no redraw after SIGCONT"
    [ "$(stty -g -F "$pane_tty")" != "$(cat "$work/stop.before")" ] || fail "raw mode not taken again"
    expect_at 10 29 "N o r v a l e"
    keys Escape
    expect_exit 1
fi

# --- a terminal smaller than 80 x 25 shows a notice, and the screen again once enlarged ---
if start_case small; then
    tmux_ resize-window -t small -x 60 -y 20
    wait_for "Please enlarge" || fail "no notice on a 60 x 20 terminal"
    screen_lacks "Press any key" || fail "the screen still shows on a 60 x 20 terminal"
    tmux_ resize-window -t small -x 80 -y 25
    wait_for "Press any key to continue" || fail "no redraw after enlarging"
    screen_lacks "Please enlarge" || fail "the notice stayed after enlarging"
    expect_at 24 20 "Keldra Conversion Utility, 1989   (Ver 1∙3)"
    keys Escape
    expect_exit 1
fi

# --- the two options every program has ---
pane=options
"$nvconv" --version | head -n 1 | grep -Eq '^nvconv \(nvconv\) [0-9]+(\.[0-9]+)+$' || fail "--version"
"$nvconv" --help | grep -q '^Usage: nvconv' || fail "--help"
if "$nvconv" --bogus 2>/dev/null; then fail "an unknown argument was accepted"; fi

[ $failures -eq 0 ] || exit 1
echo "title screen: all cases passed"
