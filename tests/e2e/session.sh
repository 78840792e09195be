#!/usr/bin/env bash
# The steps of the real-window test inside the X session that run.sh opens.
# Environment from run.sh: E2E_PROGRAM, E2E_ARTIFACTS, E2E_WORK, E2E_USER,
# E2E_PASSWORD, E2E_ADDRESS, E2E_DELIVER; for the sign-in with a provider
# E2E_OAUTH_AUTHORIZE, E2E_OAUTH_TOKEN, E2E_OAUTH_CLIENT_ID, E2E_OAUTH_COMMAND
# (the authorization server's command line for "expire"), E2E_TOKEN_ADDRESS
# and E2E_TOKEN_DELIVER (the Dovecot that takes its tokens, and its delivery).
#
# Waits poll every 100 ms up to a limit; nothing waits a fixed time.
set -euo pipefail

artifacts=$E2E_ARTIFACTS
# Small pictures: one thread reads them faster than several that wait for
# each other on a busy machine.
export OMP_THREAD_LIMIT=1
work=$E2E_WORK
step="start"
program_pid=""
trayer_pid=""
forwarder_pid=""

log() { echo "e2e: $*"; }

fail() {
    echo "e2e: FAIL in step '$step': $*" >&2
    import -window root "$artifacts/failure-screen.png" 2>/dev/null || true
    [[ ! -e $work/program.log ]] || cp "$work/program.log" "$artifacts/program-log.txt"
    [[ ! -e $work/forwarder.log ]] || cp "$work/forwarder.log" "$artifacts/forwarder-log.txt"
    exit 1
}

stop_all() {
    [[ -z $program_pid ]] || kill "$program_pid" 2>/dev/null || true
    [[ -z $trayer_pid ]] || kill "$trayer_pid" 2>/dev/null || true
    [[ -z $forwarder_pid ]] || kill "$forwarder_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop_all EXIT

# shellcheck source=tests/e2e/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

# ---- The desktop: a tray host, no D-Bus session (the icon uses XEmbed), and a
# home of its own.
step="tray host"
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
start_trayer || fail "trayer shows no panel: $(cat "$work/trayer.log")"

# ---- The program reaches the demo server through a forwarder on a port of
# its own, so that the test can take the server away and bring it back.
step="forwarder"
server_port=${E2E_ADDRESS##*:}
forwarder_port=""
forwarder_listens() { (exec 3<>"/dev/tcp/127.0.0.1/$forwarder_port") 2>/dev/null; }
forwarder_serves() { kill -0 "$forwarder_pid" && forwarder_listens; }
start_forwarder() {
    # A port that another program holds is no port of ours.
    ! forwarder_listens || return 1
    socat "TCP-LISTEN:$forwarder_port,bind=127.0.0.1,reuseaddr,fork" "TCP:127.0.0.1:$server_port" \
        >>"$work/forwarder.log" 2>&1 &
    forwarder_pid=$!
    poll 10 forwarder_serves && kill -0 "$forwarder_pid" && return 0
    kill "$forwarder_pid" 2>/dev/null || true
    wait "$forwarder_pid" 2>/dev/null || true
    forwarder_pid=""
    return 1
}
stop_forwarder() {
    kill "$forwarder_pid"
    wait "$forwarder_pid" 2>/dev/null || true
    forwarder_pid=""
    poll 10 bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$forwarder_port) 2>/dev/null" ||
        fail "the forwarder's port still takes connections"
}
for attempt in 1 2 3 4 5; do
    forwarder_port=$((20000 + (RANDOM * 32768 + RANDOM) % 12000))
    start_forwarder && break
done
[[ -n $forwarder_pid ]] || fail "the forwarder did not start: $(cat "$work/forwarder.log")"
address="127.0.0.1:$forwarder_port"

step="login window"
"$E2E_PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
poll 20 first_window_titled Postlark >/dev/null || fail "no login window titled \"Postlark\""
login=$(first_window_titled Postlark)
shot "$login" login.png
expect_text "$artifacts/login.png" "user id" "password" "pop server address" "ok" "cancel"
log "login window $login is up"

step="typing the account"
focus "$login"
xdotool type --delay 30 -- "$E2E_USER"
xdotool key Tab
xdotool type --delay 30 -- "$E2E_PASSWORD"
xdotool key Tab
xdotool type --delay 30 -- "$address"
# The text cursor beside a digit misleads the OCR: the focus goes back to the
# password for the picture, and Enter still presses the default button.
xdotool key shift+Tab
shot "$login" login-filled.png
# The whole address must be seen in its field, not a scrolled part of it.
expect_text "$artifacts/login-filled.png" "pop server address" "$address"
xdotool key Return

# ---- The demo's server offers STLS with a certificate of its own authority,
# which nothing trusts: the login says so and asks whether to trust it by its
# fingerprint; Yes keeps the choice for this address and logs in again.
step="certificate"
if poll 20 first_window_titled Postlark "$login" >/dev/null; then
    box=$(first_window_titled Postlark "$login")
    shot "$box" certificate-refused.png
    focus "$box"
    xdotool key Return
    poll 10 closed "$box" || fail "the box of the refused certificate stays open"
fi
poll 20 first_window_titled Confirm >/dev/null || fail "no question whether to trust the demo's certificate"
trust=$(first_window_titled Confirm)
shot "$trust" trust-certificate.png
expect_text "$artifacts/trust-certificate.png" "not trusted" "fingerprint" "trust this certificate"
focus "$trust"
xdotool key alt+y
poll 10 closed "$trust" || fail "the question whether to trust the certificate stays open"

# ---- The first check finds the demo's three mails: the question whether to
# pop them all up, then one box per mail.
step="question"
if poll 20 first_window_titled Confirm >/dev/null; then
    confirm=$(first_window_titled Confirm)
    shot "$confirm" confirm.png
    expect_text "$artifacts/confirm.png" "mails waiting for pop up" "do you want all mails to pop up"
    focus "$confirm"
    xdotool key alt+y
    poll 10 closed "$confirm" || fail "the question stays open"
else
    fail "no question \"Confirm\" for three new mails"
fi

step="pop-ups"
senders=("ann example" "rgen m" "bob example")
# Decoded words: the raw header holds neither "rgen m" nor "pfel".
subjects=("welcome to the postlark demo" "pfel und birnen" "lunch on friday")
for i in 0 1 2; do
    poll 20 first_window_titled Postlark "$login" >/dev/null || fail "pop-up $((i + 1)) did not appear"
    box=$(first_window_titled Postlark "$login")
    shot "$box" "popup-$((i + 1)).png"
    expect_text "$artifacts/popup-$((i + 1)).png" "a new mail has arrived" "from:" \
        "${senders[$i]}" "subject:" "${subjects[$i]}"
    focus "$box"
    xdotool key Return
    poll 10 closed "$box" || fail "pop-up $((i + 1)) stays open"
done
cp "$artifacts/popup-1.png" "$artifacts/popup.png"

step="login window goes"
poll 20 closed "$login" || fail "the login window is still shown"

# ---- The icon in the tray and its tooltip.
step="tray icon"
find_icon
import -window root -crop 200x32+824+0 "$artifacts/tray.png"

step="tooltip"
# tooltip_reads TEXT: the tooltip shown on the icon holds TEXT.
tooltip_reads() {
    xdotool mousemove "$((icon_x + 1))" "$icon_y"
    xdotool mousemove "$icon_x" "$icon_y"
    sleep 1
    import -window root -crop 500x60+524+28 "$work/tooltip.png"
    read_text "$work/tooltip.png" | grep -q "$1"
}
poll 15 tooltip_reads "mails waiting for you" || fail "the tooltip does not show the count text"
cp "$work/tooltip.png" "$artifacts/tooltip.png"
expect_text "$artifacts/tooltip.png" "there are" "3" "mails waiting for you"
import -window root -crop 260x60+764+0 "$artifacts/tray-with-tooltip.png"
xdotool mousemove 10 700

# ---- A second start hands over to the running program and ends.
step="second instance"
second_status=0
timeout 20 "$E2E_PROGRAM" >"$work/second.log" 2>&1 || second_status=$?
((second_status == 0)) || fail "the second start ended with status $second_status: $(cat "$work/second.log")"
poll 10 first_window_titled Postlark >/dev/null || fail "the running program does not come forward"
box=$(first_window_titled Postlark)
shot "$box" already-running.png
expect_text "$artifacts/already-running.png" "postlark is already running"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the box stays open"
[[ "$(xdotool search --onlyvisible --classname postlark | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"; ((Y < 32 && HEIGHT <= 48)) && echo "$id"; done | wc -l)" == 1 ]] ||
    fail "the tray holds more than one icon of postlark"

# ---- The settings file holds the account, and no password in the clear.
step="settings file"
settings_file="$HOME/.config/postlark/Software/PLK_Postlark.ini"
[[ -f $settings_file ]] || fail "no settings file $settings_file"
grep -qxF -- "\"MailAccountName\"=\"$E2E_USER\"" "$settings_file" ||
    fail "the settings file does not hold the account name"
grep -qxF -- "\"LastIP\"=\"$address\"" "$settings_file" ||
    fail "the settings file does not hold the server address"
[[ "$(stat -c %a "$settings_file")" == 600 ]] ||
    fail "the settings file is readable by others (mode $(stat -c %a "$settings_file"))"
if grep -rqF -- "$E2E_PASSWORD" "$HOME"; then
    fail "the password lies in the clear in: $(grep -rlF -- "$E2E_PASSWORD" "$HOME")"
fi
cp "$settings_file" "$artifacts/settings-file.txt"

# ---- The tray menu opens the settings and the summary windows.
# menu_command KEY...: opens the tray menu with a right click and picks an
# item with the keys.
menu_command() {
    xdotool mousemove "$icon_x" "$icon_y" click 3
    poll 5 menu_shown || fail "right click shows no tray menu"
    if [[ ! -e $artifacts/tray-menu.png ]]; then
        import -window root -crop 320x200+704+0 "$artifacts/tray-menu.png"
        expect_text "$artifacts/tray-menu.png" "check now" "mail summary" "run messenger" "enabled" \
            "settings" "help" "exit"
    fi
    xdotool key "$@"
}

step="settings window"
menu_command s
poll 10 first_window_titled Postlark >/dev/null || fail "\"&Settings...\" opens no window"
settings=$(first_window_titled Postlark)
shot "$settings" settings-about.png
expect_text "$artifacts/settings-about.png" "postlark" "version 2.0"
# The "Settings" tab, at the window's top left.
xdotool mousemove --window "$settings" 30 12 click 1
focus "$settings"
poll 5 bash -c "import -window $settings '$work/page.png' &&
    convert '$work/page.png' -scale 300% -colorspace Gray '$work/page-big.png' &&
    tesseract '$work/page-big.png' - 2>/dev/null | grep -qi 'beep when mail arrives'" ||
    fail "the settings window's Settings page does not show"
shot "$settings" settings.png
expect_text "$artifacts/settings.png" "check mails for every" "mins" "beep when mail arrives" \
    "pop up when mail arrives" "ask before popping more than one mail" "save my password" \
    "path of the mail software"

# "Start Postlark when I log in": off at first; ticking it and OK writes the
# autostart entry that starts the installed program, unticking removes it.
autostart_entry="$HOME/.config/autostart/postlark.desktop"
[[ ! -e $autostart_entry ]] || fail "the autostart entry exists before it was asked for"
click_word "$settings" "$artifacts/settings.png" Start
focus "$settings"
xdotool key Return
poll 10 closed "$settings" || fail "OK does not close the settings"
poll 5 test -f "$autostart_entry" || fail "ticking \"Start Postlark when I log in\" writes no $autostart_entry"
cp "$autostart_entry" "$artifacts/autostart-entry.txt"
grep -q "^Exec=\"\{0,1\}$E2E_PROGRAM" "$autostart_entry" ||
    fail "the autostart entry does not start the installed program: $(grep '^Exec' "$autostart_entry")"
if command -v desktop-file-validate >/dev/null; then
    findings=$(desktop-file-validate "$autostart_entry" 2>&1) || fail "the autostart entry is not valid: $findings"
fi

step="settings window, autostart off"
menu_command s
poll 10 first_window_titled Postlark >/dev/null || fail "\"&Settings...\" opens no window the second time"
settings=$(first_window_titled Postlark)
shot "$settings" settings-autostart-on.png
click_word "$settings" "$artifacts/settings-autostart-on.png" Start
focus "$settings"
xdotool key Return
poll 10 closed "$settings" || fail "OK does not close the settings"
poll 5 bash -c "! test -e '$autostart_entry'" || fail "unticking leaves $autostart_entry"

step="summary window"
menu_command m
summary_title='Summary of Mails ( Press  Del to DELETE the selected mail ) '
poll 10 bash -c "xdotool search --onlyvisible --name '^Summary of Mails' | grep -q ." ||
    fail "\"&Mail Summary\" opens no window"
summary=$(xdotool search --onlyvisible --name '^Summary of Mails' | head -1)
[[ "$(xdotool getwindowname "$summary")" == "$summary_title" ]] ||
    fail "the summary's caption is \"$(xdotool getwindowname "$summary")\""
shot "$summary" summary.png
expect_text "$artifacts/summary.png" "from" "subject" "size" "ann example" "rgen m" "pfel und birnen" "lunch on friday"
focus "$summary"
xdotool key Escape
poll 10 closed "$summary" || fail "Escape does not close the summary"

# ---- One more mail, announced by "Check Now".
step="check now"
$E2E_DELIVER >/dev/null
menu_command c
poll 20 first_window_titled Postlark >/dev/null || fail "the new mail pops up no box"
box=$(first_window_titled Postlark)
shot "$box" popup-check-now.png
expect_text "$artifacts/popup-check-now.png" "there are" "4" "demo mail number 1"
focus "$box"
xdotool key Return

# ---- A periodic check that cannot reach the server tells it in the tooltip
# alone, and the check after it, with the server back, announces a new mail
# with nobody pressing a key in between.
step="check interval"
menu_command s
poll 10 first_window_titled Postlark >/dev/null || fail "\"&Settings...\" opens no window the third time"
settings=$(first_window_titled Postlark)
xdotool mousemove --window "$settings" 30 12 click 1
focus "$settings"
poll 5 bash -c "import -window $settings '$work/page.png' &&
    convert '$work/page.png' -scale 300% -colorspace Gray '$work/page-big.png' &&
    tesseract '$work/page-big.png' - 2>/dev/null | grep -qi 'beep when mail arrives'" ||
    fail "the settings window's Settings page does not show"
shot "$settings" settings-interval.png
position=$(word_position "$artifacts/settings-interval.png" mins) || fail "the Settings page shows no \"mins\""
read -r mins_x mins_y <<<"$position"
# The minutes field stands just left of "mins".
xdotool mousemove --window "$settings" $((mins_x - 36)) "$mins_y" click 1
xdotool key ctrl+a
xdotool type 1
xdotool key Return
poll 10 closed "$settings" || fail "OK does not close the settings"
poll 5 grep -qxF -- '"Interval"="1"' "$settings_file" || fail "the check interval did not become one minute"

step="server gone for a periodic check"
stop_forwarder
poll 90 tooltip_reads "mail check failed" || fail "no periodic check told the failure in the tooltip"
cp "$work/tooltip.png" "$artifacts/tooltip-check-failed.png"
if box=$(first_window_titled Postlark); then
    shot "$box" failed-check-box.png
    fail "the failed periodic check opened a box"
fi

step="server back for the next periodic check"
$E2E_DELIVER >/dev/null
start_forwarder || fail "the forwarder did not start again on port $forwarder_port"
poll 90 first_window_titled Postlark >/dev/null || fail "the next periodic check announces no new mail"
box=$(first_window_titled Postlark)
shot "$box" popup-periodic.png
expect_text "$artifacts/popup-periodic.png" "there are" "5" "demo mail number 2"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the pop-up stays open"

step="exit"
exit_from_tray

# ---- Signing in with a provider instead of a password: a home of its own
# with the registration on the Sign-in page, a "browser" that follows the
# authorization page's redirect as a browser would and counts its calls, and
# the mailbox at a Dovecot that takes only the tokens of the test's server.
step="sign-in set-up"
export HOME="$work/home-signin"
settings_file="$HOME/.config/postlark/Software/PLK_Postlark.ini"
mkdir -p "$(dirname "$settings_file")" "$work/bin"
cat >"$settings_file" <<SETTINGS
[HKEY_CURRENT_USER\Software\PLK_Postlark]
"Interval"="1"
"PopUp"="True"
"AskMe"="True"
"Beep"="False"
"OAuthClientId"="$E2E_OAUTH_CLIENT_ID"
"OAuthAuthorizationUrl"="$E2E_OAUTH_AUTHORIZE"
"OAuthTokenUrl"="$E2E_OAUTH_TOKEN"
"OAuthScope"="mail offline_access"
SETTINGS
chmod 600 "$settings_file"
# The program opens addresses with xdg-open: this one is the browser.
cat >"$work/bin/xdg-open" <<BROWSER
#!/bin/bash
echo "\$1" >>"$work/browser.log"
location=\$(curl -s -o /dev/null -w '%{redirect_url}' "\$1")
curl -s -o "$work/browser-page.html" "\$location"
BROWSER
chmod +x "$work/bin/xdg-open"
browser_calls() { [[ -e $work/browser.log ]] && wc -l <"$work/browser.log" || echo 0; }
printf 'From: Tom Token <tom@example.org>\nSubject: Signed in with a token\n\nHello.\n' >"$work/token-mail-1.eml"
printf 'From: Tom Token <tom@example.org>\nSubject: A renewed token\n\nHello again.\n' >"$work/token-mail-2.eml"
$E2E_TOKEN_DELIVER "$work/token-mail-1.eml" >/dev/null

# answer_certificate: the token Dovecot's certificate is of its own
# authority, as the demo's is: trusted by its fingerprint, once.
answer_certificate() {
    if poll 20 first_window_titled Postlark "$login" >/dev/null; then
        box=$(first_window_titled Postlark "$login")
        focus "$box"
        xdotool key Return
        poll 10 closed "$box" || fail "the box of the refused certificate stays open"
    fi
    poll 20 first_window_titled Confirm >/dev/null || fail "no question whether to trust the certificate"
    trust=$(first_window_titled Confirm)
    focus "$trust"
    xdotool key alt+y
    poll 10 closed "$trust" || fail "the question whether to trust the certificate stays open"
}

step="sign-in login window"
PATH="$work/bin:$PATH" "$E2E_PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
poll 20 first_window_titled Postlark >/dev/null || fail "no login window titled \"Postlark\""
login=$(first_window_titled Postlark)
focus "$login"
xdotool type --delay 30 -- tester
# No password: the sign-in box, after the address, takes its place.
xdotool key Tab Tab
xdotool type --delay 30 -- "$E2E_TOKEN_ADDRESS"
xdotool key Tab space
shot "$login" signin-login.png
expect_text "$artifacts/signin-login.png" "sign in with the provider"
xdotool key Return

step="sign-in in the browser"
poll 20 bash -c "[[ -s '$work/browser-page.html' ]]" || fail "the browser was not opened for the sign-in"
cp "$work/browser-page.html" "$artifacts/signin-browser-page.html"
grep -q "Postlark has the answer of your sign-in" "$work/browser-page.html" ||
    fail "the browser's page after the sign-in reads: $(cat "$work/browser-page.html")"
answer_certificate

step="sign-in first check"
poll 20 first_window_titled Postlark "$login" >/dev/null || fail "the mail at the token server did not pop up"
box=$(first_window_titled Postlark "$login")
shot "$box" signin-popup.png
expect_text "$artifacts/signin-popup.png" "a new mail has arrived" "signed in with a token"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the pop-up stays open"
poll 20 closed "$login" || fail "the login window is still shown after the sign-in"
[[ "$(browser_calls)" == 1 ]] || fail "the browser was opened $(browser_calls) times"

# ---- The server refuses the access token by now: the periodic check gets a
# new one with the refresh token, without the browser, and finds the new mail.
step="sign-in timer check"
$E2E_OAUTH_COMMAND expire >/dev/null || fail "the authorization server took no \"expire\""
$E2E_TOKEN_DELIVER "$work/token-mail-2.eml" >/dev/null
poll 90 first_window_titled Postlark >/dev/null || fail "the periodic check with a new token announces no mail"
box=$(first_window_titled Postlark)
shot "$box" signin-popup-periodic.png
expect_text "$artifacts/signin-popup-periodic.png" "a new mail has arrived" "a renewed token"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the pop-up stays open"
[[ "$(browser_calls)" == 1 ]] || fail "the periodic check opened the browser"

step="sign-in kept protected"
grep -qE '^"OAuthRefreshToken"="S1[KF]:' "$settings_file" || fail "the settings file keeps no protected sign-in"
if grep -rqE -- '(refresh|access)-[A-Za-z0-9_-]{20}' "$HOME"; then
    fail "a token lies in the clear in: $(grep -rlE -- '(refresh|access)-[A-Za-z0-9_-]{20}' "$HOME")"
fi
cp "$settings_file" "$artifacts/signin-settings-file.txt"

step="sign-in exit"
find_icon " after the sign-in"
exit_from_tray

# ---- A restart logs in by itself with the kept sign-in: no browser. The two
# mails announced before are not announced again; the one that came while
# the program was away is, in one box and without a question.
step="sign-in restart"
printf 'From: Tom Token <tom@example.org>\nSubject: While Postlark was away\n\nHello once more.\n' \
    >"$work/token-mail-3.eml"
$E2E_TOKEN_DELIVER "$work/token-mail-3.eml" >/dev/null
PATH="$work/bin:$PATH" "$E2E_PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
poll 30 popup_reading "while postlark was away" >/dev/null ||
    fail "the restart's first check does not announce the mail that came meanwhile"
box=$(popup_reading "while postlark was away")
shot "$box" signin-restart-popup.png
expect_text "$artifacts/signin-restart-popup.png" "a new mail has arrived" "while postlark was away"
[[ -z "$(windows_titled Confirm)" ]] || fail "the restart asks about mails it announced before the restart"
focus "$box"
xdotool key Return
poll 10 closed "$box" || fail "the pop-up stays open"
poll 20 bash -c "! xdotool search --onlyvisible --name '^Postlark\$' | grep -q ." ||
    fail "a window stays open after the restart's login"
[[ "$(browser_calls)" == 1 ]] || fail "the restart opened the browser"
find_icon " after the restart"
exit_from_tray
log "all checks passed"
