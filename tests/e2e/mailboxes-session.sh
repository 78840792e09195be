#!/usr/bin/env bash
# The steps of the real-window test of several mailboxes, inside the X
# session that tests/e2e/mailboxes.sh opens. Environment from it:
# E2E_PROGRAM, E2E_ARTIFACTS, E2E_WORK, E2E_DOVECOT and E2E_MAILUTILS (each
# fixture's script and folder), E2E_DOVECOT_ADDRESS, E2E_MAILUTILS_PORT,
# E2E_DOVECOT_MAILDIR_ANN, E2E_DOVECOT_MAILDIR_CAT, E2E_TRAY_HOST.
#
# The mailboxes: 1. ann@lark.test (Dovecot, the login window's),
# 2. bob@second.test (Mailutils), 3. cat@lark.test (Dovecot again).
set -euo pipefail

artifacts=$E2E_ARTIFACTS
export OMP_THREAD_LIMIT=1
work=$E2E_WORK
step="start"
program_pid=""
trayer_pid=""
bus_pid=""
host_pid=""
dovecot_address=$E2E_DOVECOT_ADDRESS
mailutils_address="127.0.0.1:$E2E_MAILUTILS_PORT"

log() { echo "e2e-mailboxes: $*"; }

fail() {
    echo "e2e-mailboxes: FAIL in step '$step': $*" >&2
    import -window root "$artifacts/failure-screen.png" 2>/dev/null || true
    [[ ! -e $work/program.log ]] || cp "$work/program.log" "$artifacts/program-log.txt"
    [[ ! -e $work/tray-host.log ]] || cp "$work/tray-host.log" "$artifacts/tray-host-log.txt"
    exit 1
}

stop_all() {
    local pid
    for pid in "$program_pid" "$trayer_pid" "$host_pid" "$bus_pid"; do
        [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_all EXIT

# shellcheck source=tests/e2e/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

# deliver SERVER USER SUBJECT: a mail to USER at SERVER (dovecot or mailutils).
deliver() {
    local file="$work/mail-$RANDOM.eml"
    printf 'From: Sam Sender <sam@example.org>\nTo: %s\nSubject: %s\n\nHello.\n' "$2" "$3" >"$file"
    case $1 in
    dovecot) $E2E_DOVECOT_DELIVER "$2" "$file" >/dev/null ;;
    mailutils) $E2E_MAILUTILS_DELIVER "$2" "$file" >/dev/null ;;
    esac
}
E2E_DOVECOT_DELIVER="${E2E_DOVECOT%% *} deliver ${E2E_DOVECOT#* }"
E2E_MAILUTILS_DELIVER="${E2E_MAILUTILS%% *} deliver ${E2E_MAILUTILS#* }"
dovecot_count() { find "$1/new" "$1/cur" -type f | wc -l; }
mailutils_count() { ${E2E_MAILUTILS%% *} count "${E2E_MAILUTILS#* }" bob@second.test; }

# The boxes titled "Postlark" on screen but the one given.
boxes() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW
    for id in $(windows_titled Postlark); do
        [[ $id == "${1:-}" ]] && continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((WIDTH > 48 || HEIGHT > 48)) && echo "$id"
    done
    return 0
}
has_box() { [[ -n "$(boxes "${1:-}")" ]]; }
# The first of them (no pipe into head: under pipefail the loop's next echo
# would end the test).
first_box() {
    local all
    all=$(boxes "${1:-}")
    [[ -n $all ]] || return 1
    echo "${all%%$'\n'*}"
}

# announcements COUNT PREFIX: closes the next COUNT boxes, keeping each one's
# text in $work/PREFIX-N.txt (and its picture in the artifacts).
announcements() {
    local count=$1 prefix=$2 i box
    for ((i = 1; i <= count; i++)); do
        poll 30 has_box || fail "box $i of $count did not appear"
        box=$(first_box)
        shot "$box" "$prefix-$i.png"
        read_text "$artifacts/$prefix-$i.png" | tr -d ' \t\n' >"$work/$prefix-$i.txt"
        cp "$work/$prefix-$i.txt" "$artifacts/$prefix-$i.txt"
        focus "$box"
        xdotool key Return
        poll 10 closed "$box" || fail "box $i of $count stays open"
    done
}
# announced PREFIX COUNT SUBJECT MAILBOX: one of the boxes PREFIX-1..COUNT
# shows SUBJECT and names MAILBOX.
announced() {
    local prefix=$1 count=$2 subject=${3// /} mailbox=$4 i
    for ((i = 1; i <= count; i++)); do
        grep -qiF -- "$subject" "$work/$prefix-$i.txt" || continue
        grep -qiF -- "$mailbox" "$work/$prefix-$i.txt" ||
            fail "the box of \"$3\" does not name the mailbox $mailbox; it reads: $(cat "$work/$prefix-$i.txt")"
        return 0
    done
    fail "no box announced \"$3\" (boxes: $(cat "$work/$prefix"-*.txt))"
}

# ---- The desktop: trayer (XEmbed), no D-Bus session, a home of its own.
step="tray host"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
start_trayer || fail "trayer shows no panel: $(cat "$work/trayer.log")"

# Pop-ups on and no question before several, and the periodic check far
# off: "Check Now" asks the servers when the test wants.
settings_file="$HOME/.config/postlark/Software/PLK_Postlark.ini"
mkdir -p "$(dirname "$settings_file")"
cat >"$settings_file" <<'SETTINGS'
[HKEY_CURRENT_USER\Software\PLK_Postlark]
"Interval"="30"
"PopUp"="True"
"AskMe"="False"
"Beep"="False"
SETTINGS
chmod 600 "$settings_file"

# answer_certificate [EXCEPT]: a server's certificate of its own authority:
# the box that says so, then Yes to the question whether to trust it.
box_or_question() { has_box "${1:-}" || first_window_titled Confirm >/dev/null; }
answer_certificate() {
    poll 20 box_or_question "${1:-}" || fail "neither a box nor a question about the certificate"
    if has_box "${1:-}"; then
        box=$(first_box "${1:-}")
        focus "$box"
        xdotool key Return
        poll 10 closed "$box" || fail "the box of the refused certificate stays open"
    fi
    poll 20 first_window_titled Confirm >/dev/null || fail "no question whether to trust the certificate"
    trust=$(first_window_titled Confirm)
    shot "$trust" "trust-$2.png"
    focus "$trust"
    xdotool key alt+y
    poll 10 closed "$trust" || fail "the question whether to trust the certificate stays open"
}

# ---- 1. The first mailbox, typed into the login window.
step="login window"
"$E2E_PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
poll 20 has_box || fail "no login window titled \"Postlark\""
login=$(first_box)
focus "$login"
xdotool type --delay 30 -- "ann@lark.test"
xdotool key Tab
xdotool type --delay 30 -- "ann's secret"
xdotool key Tab
xdotool type --delay 30 -- "$dovecot_address"
shot "$login" login-filled.png
xdotool key Return
answer_certificate "$login" dovecot
poll 30 closed "$login" || fail "the login window is still shown"
poll 10 tray_icon >/dev/null || fail "no icon of postlark in the tray"
icon=$(tray_icon)
eval "$(xdotool getwindowgeometry --shell "$icon")"
icon_x=$((X + WIDTH / 2))
icon_y=$((Y + HEIGHT / 2))
# A first check of an empty mailbox says nothing.
! has_box || fail "the login's check of an empty mailbox showed a box"

menu_command() {
    xdotool mousemove "$icon_x" "$icon_y" click 3
    poll 5 menu_shown || fail "right click shows no tray menu"
    xdotool key "$@"
}

# ---- 2. The other two on the settings window's Mailboxes page: Add opens
# a window with the login window's fields, which logs in before it saves.
step="mailboxes page"
menu_command s
poll 10 first_window_titled Postlark >/dev/null || fail "\"&Settings...\" opens no window"
settings=$(first_window_titled Postlark)
# "Save my password" on the Settings page (the tab at the window's top
# left), so that the restart logs in by itself.
xdotool mousemove --window "$settings" 30 12 click 1
poll 5 bash -c "import -window $settings '$work/page.png' &&
    convert '$work/page.png' -scale 300% -colorspace Gray '$work/page-big.png' &&
    tesseract '$work/page-big.png' - 2>/dev/null | grep -qi 'save my password'" ||
    fail "the settings window's Settings page does not show"
shot "$settings" settings.png
click_word "$settings" "$artifacts/settings.png" Save
shot "$settings" settings-save-password.png
click_word "$settings" "$artifacts/settings.png" Mailboxes
poll 5 bash -c "import -window $settings '$work/page.png' &&
    convert '$work/page.png' -scale 300% -colorspace Gray '$work/page-big.png' &&
    tesseract '$work/page-big.png' - 2>/dev/null | grep -qi 'lark.test'" ||
    fail "the Mailboxes page does not show"
shot "$settings" mailboxes-page.png
expect_text "$artifacts/mailboxes-page.png" "ann@lark.test"

# add_mailbox USER PASSWORD ADDRESS NAME: "Add...", the window's fields (in
# the login window's order) typed, OK.
add_mailbox() {
    local window
    focus "$settings"
    xdotool key alt+a
    poll 10 first_window_titled "Add a mailbox" >/dev/null || fail "\"Add...\" opens no window"
    window=$(first_window_titled "Add a mailbox")
    shot "$window" "add-$4.png"
    expect_text "$artifacts/add-$4.png" "user id" "password" "pop server address"
    focus "$window"
    xdotool type --delay 30 -- "$1"
    xdotool key Tab
    xdotool type --delay 30 -- "$2"
    xdotool key Tab
    xdotool type --delay 30 -- "$3"
    shot "$window" "add-$4-filled.png"
    xdotool key Return
    added_window=$window
}
add_mailbox "bob@second.test" "bob's secret" "$mailutils_address" bob
answer_certificate "$settings" mailutils
poll 30 closed "$added_window" || fail "the window of the second mailbox stays open"
# The same server as the first: its certificate is trusted already.
add_mailbox "cat@lark.test" "cat's secret" "$dovecot_address" cat
poll 30 closed "$added_window" || fail "the window of the third mailbox stays open"
shot "$settings" mailboxes-three.png
expect_text "$artifacts/mailboxes-three.png" "ann@lark.test" "bob@second.test" "cat@lark.test"
focus "$settings"
xdotool key Return
poll 10 closed "$settings" || fail "OK does not close the settings"
cp "$settings_file" "$artifacts/settings-file.txt"
for secret in "ann's secret" "bob's secret" "cat's secret"; do
    if grep -rqF -- "$secret" "$HOME"; then
        fail "a password lies in the clear in: $(grep -rlF -- "$secret" "$HOME")"
    fi
done

# ---- 3. A mail in each mailbox: "Check Now" announces each with its
# mailbox named.
step="a mail in each mailbox"
deliver dovecot ann@lark.test "Letter for Ann"
deliver mailutils bob@second.test "Letter for Bob"
deliver dovecot cat@lark.test "Letter for Cat"
menu_command c
announcements 3 popup
announced popup 3 "Letter for Ann" "ann@lark.test"
announced popup 3 "Letter for Bob" "bob@second.test"
announced popup 3 "Letter for Cat" "cat@lark.test"
sleep 1
! has_box || fail "more than three boxes for three mails"

step="tooltip"
tooltip_reads() {
    xdotool mousemove "$((icon_x + 1))" "$icon_y"
    xdotool mousemove "$icon_x" "$icon_y"
    sleep 1
    import -window root -crop 500x60+524+28 "$work/tooltip.png"
    read_text "$work/tooltip.png" | tr -d ' \t\n' | grep -qF "$1"
}
poll 15 tooltip_reads "3]mailswaitingforyou" || fail "the tooltip does not count the three mails"
cp "$work/tooltip.png" "$artifacts/tooltip.png"
xdotool mousemove 10 700

# ---- 4. The summary lists the mails with their mailboxes; Delete on Bob's
# deletes on his server, and on no other.
step="summary"
menu_command m
poll 10 bash -c "xdotool search --onlyvisible --name '^Summary of Mails' | grep -q ." ||
    fail "\"&Mail Summary\" opens no window"
summary=$(xdotool search --onlyvisible --name '^Summary of Mails' | awk 'NR == 1')
shot "$summary" summary.png
expect_text "$artifacts/summary.png" "mailbox" "letter for ann" "letter for bob" "letter for cat" "bob@second.test"
click_word "$summary" "$artifacts/summary.png" Bob
focus "$summary"
xdotool key Delete
poll 10 first_window_titled Confirm >/dev/null || fail "Delete asks nothing"
confirm=$(first_window_titled Confirm)
shot "$confirm" delete-confirm.png
focus "$confirm"
xdotool key alt+y
poll 20 bash -c "[[ \$(${E2E_MAILUTILS%% *} count ${E2E_MAILUTILS#* } bob@second.test) == 0 ]]" ||
    fail "the mail is still on the second mailbox's server"
[[ $(dovecot_count "$E2E_DOVECOT_MAILDIR_ANN") == 1 && $(dovecot_count "$E2E_DOVECOT_MAILDIR_CAT") == 1 ]] ||
    fail "the delete took a mail of another mailbox (ann: $(dovecot_count "$E2E_DOVECOT_MAILDIR_ANN"), cat: $(dovecot_count "$E2E_DOVECOT_MAILDIR_CAT"))"
shot "$summary" summary-after-delete.png
focus "$summary"
xdotool key Escape
poll 10 closed "$summary" || fail "Escape does not close the summary"
# A box that told the delete's outcome, if any.
while has_box; do
    box=$(first_box)
    shot "$box" after-delete-box.png
    focus "$box"
    xdotool key Return
    poll 10 closed "$box" || fail "a box stays open after the delete"
done

# ---- 5. The second server goes away: the others' new mails are still
# announced, and the one that cannot be reached is told by name.
step="one server down"
${E2E_MAILUTILS%% *} stop "${E2E_MAILUTILS#* }"
deliver dovecot ann@lark.test "Second letter for Ann"
deliver dovecot cat@lark.test "Second letter for Cat"
menu_command c
announcements 3 down
announced down 3 "Second letter for Ann" "ann@lark.test"
announced down 3 "Second letter for Cat" "cat@lark.test"
grep -qiF "bob@second.test" "$work"/down-*.txt || fail "no box names the mailbox that could not be checked"

step="exit"
menu_command Up Return
poll 10 bash -c "! kill -0 $program_pid" || fail "\"&Exit\" does not end the program"
wait "$program_pid" || fail "the program exited with status $?"
program_pid=""

# ---- 6. The server back with its mail; a restart in a tray that speaks
# StatusNotifierItem: only the mail that came meanwhile is announced, and the
# tooltip has a line for each mailbox.
step="restart"
${E2E_MAILUTILS%% *} start "${E2E_MAILUTILS#* }" --owner $$ --port "$E2E_MAILUTILS_PORT" "bob@second.test:bob's secret" \
    >/dev/null || fail "the Mailutils server did not start again"
deliver dovecot cat@lark.test "While away for Cat"
{ read -r bus_address; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$bus_address
"$E2E_TRAY_HOST" >"$work/tray-host.log" 2>&1 &
host_pid=$!
poll 10 grep -q '^ready' "$work/tray-host.log" || fail "the StatusNotifierItem host did not start"
"$E2E_PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
poll 30 popup_reading "while away for cat" >/dev/null ||
    fail "the restart's first check does not announce the mail that came meanwhile"
box=$(popup_reading "while away for cat")
shot "$box" restart-popup.png
expect_text "$artifacts/restart-popup.png" "a new mail has arrived" "while away for cat" "cat@lark.test"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the pop-up stays open"

# The item's tooltip, as the tray reads it (each registered item's; the
# icon goes away while a box shows and comes back as a new item).
item_tooltip() {
    local items item service path
    items=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
        grep -o "'[^']*'" | tr -d "'") || return 1
    : >"$work/tooltip.txt"
    for item in $items; do
        service=${item%%/*}
        path=/${item#*/}
        gdbus call --session -d "$service" -o "$path" -m org.freedesktop.DBus.Properties.Get \
            org.kde.StatusNotifierItem ToolTip >>"$work/tooltip.txt" 2>/dev/null || true
    done
    grep -q "There are \[ 5 \] mails waiting for you" "$work/tooltip.txt"
}
poll 30 item_tooltip || fail "the tray's tooltip does not count five mails: $(cat "$work/tooltip.txt" 2>/dev/null)"
cp "$work/tooltip.txt" "$artifacts/tooltip-lines.txt"
for line in "ann@lark.test[^:]*: 2 waiting" "bob@second.test[^:]*: 0 waiting" "cat@lark.test[^:]*: 3 waiting"; do
    grep -q -- "$line" "$work/tooltip.txt" || fail "the tooltip has no line \"$line\": $(cat "$work/tooltip.txt")"
done
# Every mailbox has been checked (the tooltip counts them all): nothing
# else was announced.
if has_box; then
    shot "$(first_box)" restart-extra-box.png
    fail "the restart announced a mail again: see restart-extra-box.png"
fi
[[ -z "$(windows_titled Confirm)" ]] || fail "the restart asks about mails it announced before"
log "all checks passed"
