#!/usr/bin/env bash
# The real-window test of the server lookup: typing only a mail address and
# the password logs in to the right real Dovecot, with TLS.
#
#   tests/e2e/lookup.sh BUILD_DIR [ARTIFACT_DIR]
#
# Runs in a network of its own (network and mount namespaces: as root, or in
# a user namespace of its own), where nothing leaves the machine: the test's
# DNS server (build/tests/test-dns-server) answers on 127.0.0.1 port 53 for
# the resolver, which this namespace's /etc/resolv.conf sends there, with
# "_pop3s._tcp.lark.test" pointing at a real Dovecot's TLS port (its
# certificate names localhost); the Dovecot fixture's authority is, in this
# namespace alone, the system's one authority (/etc/ssl/certs). Under Xvfb
# with trayer, the program's login window first gets "ann@nowhere.test" and
# tells (read by OCR) that no server was found, then "ann@lark.test", the
# password and no server address by real key events; the test checks that
# the window went to the tray and that the settings file holds the found
# address. Then, from the tray menu's settings window, the Mailboxes page's
# "Add..." gets "cat@lark.test" and its password with no server address, and
# the test checks that the window logged in and closed and that the settings
# file holds the second mailbox with the server found. Screenshots go to
# ARTIFACT_DIR (default
# BUILD_DIR/e2e-artifacts). Exit status 0 when every check passed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/prelude.sh
source "$here/prelude.sh"
e2e_arguments e2e-lookup "$@"

if [[ -z ${E2E_OWN_NETWORK:-} ]]; then
    e2e_need xvfb-run trayer xdotool xwininfo import convert tesseract unshare ip openssl
    namespaces=(--net --mount)
    ((EUID == 0)) || namespaces+=(--user --map-root-user)
    exec env E2E_OWN_NETWORK=1 unshare "${namespaces[@]}" bash ${E2E_TRACE:+-x} "$0" "$@"
fi

mount --make-rprivate /
ip link set lo up

work=$(mktemp -d -t postlark-e2e-lookup.XXXXXX)
# Dovecot's own users reach its folder below this one.
chmod 711 "$work"
dns_pid=""
program_pid=""
trayer_pid=""
cleanup() {
    for pid in $program_pid $trayer_pid $dns_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    "$source_dir/tests/scripts/dovecot-fixture.sh" stop "$work/dovecot" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
# What this script and its session inside the X server both use.
export E2E_ARTIFACTS="$artifacts" E2E_WORK="$work" E2E_HELPERS="$here/helpers.sh"
cat >"$work/lib.sh" <<'LIB'
log() { echo "e2e-lookup: $*"; }
fail() {
    echo "e2e-lookup: FAIL: $*" >&2
    import -window root "$E2E_ARTIFACTS/lookup-failure-screen.png" 2>/dev/null || true
    cp "$E2E_WORK/program.log" "$E2E_ARTIFACTS/lookup-program-log.txt" 2>/dev/null || true
    exit 1
}
# poll, panel_shown and the other helpers of the real-window tests.
source "$E2E_HELPERS"
LIB
# shellcheck source=/dev/null
source "$work/lib.sh"
mkdir -p "$artifacts"
rm -f "$artifacts"/lookup-*.png "$artifacts"/lookup-*.txt

# ---- The resolver asks the test's DNS server, and only it.
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

# ---- A real Dovecot with an account named by its mail address.
"$source_dir/tests/scripts/dovecot-fixture.sh" start "$work/dovecot" --owner $$ "ann@lark.test:lark secret" \
    "cat@lark.test:cat secret" \
    >"$work/dovecot.out" || fail "Dovecot did not start: $(cat "$work/dovecot.out")"
fixture() { sed -n "s/^$1=//p" "$work/dovecot/fixture.env"; }
tls_port=$(fixture TLS_PORT)
ca_file=$(fixture CA_FILE)
[[ -n $tls_port && -s $ca_file ]] || fail "the Dovecot fixture gave no TLS port or authority"

# ---- Its authority is the system's only one, here alone.
mkdir "$work/certs"
cp "$ca_file" "$work/certs/lark-test-ca.pem"
cp "$ca_file" "$work/certs/ca-certificates.crt"
openssl rehash "$work/certs" >/dev/null 2>&1 || fail "openssl rehash failed"
mount --bind "$work/certs" /etc/ssl/certs

# ---- The DNS: where the POP3 over TLS of lark.test is.
"$build_dir/tests/test-dns-server" --srv _pop3s._tcp.lark.test 0 1 "$tls_port" localhost >"$work/dns.out" 2>&1 &
dns_pid=$!
poll 10 grep -qx ready "$work/dns.out" || fail "the DNS server did not start: $(cat "$work/dns.out")"

# ---- The session.
cat >"$work/session.sh" <<'SESSION'
set -euo pipefail
source "$E2E_LIB"
export HOME="$E2E_WORK/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
trayer --edge top --align right --widthtype pixel --width 200 --height 32 >>"$E2E_WORK/trayer.log" 2>&1 &
echo $! >"$E2E_WORK/trayer.pid"
poll 10 panel_shown || fail "trayer shows no panel"

"$E2E_PROGRAM" >"$E2E_WORK/program.log" 2>&1 &
echo $! >"$E2E_WORK/program.pid"
login_window() { xdotool search --onlyvisible --name '^Postlark$' | head -1; }
poll 20 login_window >/dev/null || fail "no login window titled \"Postlark\""
login=$(login_window)
xdotool windowfocus --sync "$login"

# A domain with nothing published: the box says what was tried.
xdotool type --delay 30 -- "ann@nowhere.test"
xdotool key Tab
xdotool type --delay 30 -- "lark secret"
xdotool key Return
message_box() { xdotool search --onlyvisible --name '^Postlark$' | grep -vx "$login" | head -1; }
poll 30 message_box >/dev/null || fail "no box about the server that was not found"
box=$(message_box)
import -window "$box" "$E2E_ARTIFACTS/lookup-not-found.png"
convert "$E2E_ARTIFACTS/lookup-not-found.png" -resize 300% "$E2E_WORK/not-found-big.png"
tesseract "$E2E_WORK/not-found-big.png" stdout 2>/dev/null | tr '\n' ' ' >"$E2E_WORK/not-found.txt"
grep -qi "no pop3 server found for nowhere.test" "$E2E_WORK/not-found.txt" ||
    fail "the box does not say what was not found: $(cat "$E2E_WORK/not-found.txt")"
xdotool windowfocus --sync "$box"
xdotool key Return
box_gone() { [[ -z "$(message_box)" ]]; }
poll 10 box_gone || fail "the box did not close"
log "nothing found for nowhere.test, and told so"

# The mail address of the test's domain, the server address still empty.
xdotool windowfocus --sync "$login"
xdotool key shift+Tab shift+Tab ctrl+a
xdotool type --delay 30 -- "ann@lark.test"
import -window "$login" "$E2E_ARTIFACTS/lookup-login-filled.png"
xdotool key Return
log "OK pressed with no server address"
settings="$HOME/.config/postlark/Software/PLK_Postlark.ini"
logged_in() { [[ -f $settings ]] && grep -qxF -- "\"LastIP\"=\"pop3s://localhost:$E2E_TLS_PORT\"" "$settings"; }
poll 30 logged_in || fail "no login with the found server: $(cat "$settings" 2>/dev/null)"
gone() { [[ "$(xwininfo -id "$login" 2>/dev/null)" != *'Map State: IsViewable'* ]]; }
poll 10 gone || fail "the login window is still up"
import -window root "$E2E_ARTIFACTS/lookup-in-tray.png"
log "logged in to pop3s://localhost:$E2E_TLS_PORT, found by DNS, and in the tray"

# The Mailboxes page's Add window finds the server in the same way.
work=$E2E_WORK
artifacts=$E2E_ARTIFACTS
find_icon " after the login"
xdotool mousemove "$icon_x" "$icon_y" click 3
poll 5 menu_shown || fail "right click shows no tray menu"
xdotool key s
poll 10 first_window_titled Postlark >/dev/null || fail "\"&Settings...\" opens no window"
settings_window=$(first_window_titled Postlark)
shot "$settings_window" lookup-settings.png
click_word "$settings_window" "$artifacts/lookup-settings.png" Mailboxes
mailboxes_page() {
    shot "$settings_window" lookup-mailboxes.png && read_text "$artifacts/lookup-mailboxes.png" | grep -qi 'lark.test'
}
poll 5 mailboxes_page || fail "the Mailboxes page does not show"
focus "$settings_window"
xdotool key alt+a
poll 10 first_window_titled "Add a mailbox" >/dev/null || fail "\"Add...\" opens no window"
add_window=$(first_window_titled "Add a mailbox")
focus "$add_window"
xdotool type --delay 30 -- "cat@lark.test"
xdotool key Tab
xdotool type --delay 30 -- "cat secret"
shot "$add_window" lookup-add-filled.png
xdotool key Return
# What the window shows meanwhile, for the eye: the lookup or the login may be over already.
shot "$add_window" lookup-add-working.png 2>/dev/null || true
log "OK pressed in the Add window with no server address"
poll 30 closed "$add_window" || fail "the Add window stays open"
grep -qxF -- "\"Mailbox2Address\"=\"pop3s://localhost:$E2E_TLS_PORT\"" "$settings" &&
    grep -qxF -- "\"Mailbox2User\"=\"cat@lark.test\"" "$settings" ||
    fail "the settings file does not hold the mailbox with the found server: $(cat "$settings")"
shot "$settings_window" lookup-mailboxes-two.png
log "the Add window logged in to the server found for cat@lark.test and kept it"
SESSION

e2e_session "$work/session.sh" E2E_PROGRAM="$build_dir/src/postlark" E2E_LIB="$work/lib.sh" \
    E2E_TLS_PORT="$tls_port"
for f in program trayer; do
    [[ ! -f $work/$f.pid ]] || kill "$(cat "$work/$f.pid")" 2>/dev/null || true
done
e2e_verdict
