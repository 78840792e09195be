#!/usr/bin/env bash
# The real-window test of several mailboxes: the installed program in a real
# X session watching three mailboxes on two real servers.
#
#   tests/e2e/mailboxes.sh BUILD_DIR [ARTIFACT_DIR]
#
# Installs BUILD_DIR into a temporary DESTDIR, starts a Dovecot with two
# users and a GNU Mailutils pop3d with one (tests/scripts/*-fixture.sh, both
# with STLS and an authority of their own), and under Xvfb with the tray host
# trayer runs tests/e2e/mailboxes-session.sh: the first mailbox typed into
# the login window, the other two added on the settings window's Mailboxes
# page, a mail for each announced with its mailbox named, a delete on the
# second mailbox's server only, one server taken away while the others go
# on, and a restart that announces only what came meanwhile, with the
# tooltip of a StatusNotifierItem tray showing each mailbox's count.
# Screenshots go to ARTIFACT_DIR/mailboxes (default BUILD_DIR/e2e-artifacts).
# Exit status 0 when every check passed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/prelude.sh
source "$here/prelude.sh"
e2e_arguments e2e-mailboxes "$@"
artifacts+=/mailboxes
e2e_need xvfb-run trayer xdotool xwininfo import convert tesseract dbus-daemon gdbus
host="$build_dir/tests/status-notifier-host"
e2e_built "$host"

work=$(mktemp -d -t postlark-e2e-boxes.XXXXXX)
# The servers' own users must reach their folders: one outside the private $work.
servers=$(mktemp -d -t postlark-e2e-servers.XXXXXX)
chmod 755 "$servers"
dovecot="$source_dir/tests/scripts/dovecot-fixture.sh"
mailutils="$source_dir/tests/scripts/mailutils-fixture.sh"
cleanup() {
    # The servers' own logs, for a failed run.
    cp "$servers/mailutils/pop3d.log" "$artifacts/mailutils-log.txt" 2>/dev/null || true
    cp "$servers/dovecot/dovecot.log" "$artifacts/dovecot-log.txt" 2>/dev/null || true
    "$dovecot" stop "$servers/dovecot" >/dev/null 2>&1 || true
    "$mailutils" stop "$servers/mailutils" >/dev/null 2>&1 || true
    rm -rf "$work" "$servers"
}
trap cleanup EXIT

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.txt

e2e_install

# Passwords on standard input, so that none shows in "ps".
printf '%s\n' "ann@lark.test:ann's secret" "cat@lark.test:cat's secret" |
    "$dovecot" start "$servers/dovecot" --owner $$ --users-stdin >"$work/dovecot.out" || {
    echo "e2e-mailboxes: Dovecot did not start" >&2
    exit 1
}
printf '%s\n' "bob@second.test:bob's secret" |
    "$mailutils" start "$servers/mailutils" --owner $$ --users-stdin >"$work/mailutils.out" || {
    echo "e2e-mailboxes: the Mailutils server did not start" >&2
    exit 1
}

# The program's one-instance lock lives in XDG_RUNTIME_DIR: one of its own.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

e2e_session "$here/mailboxes-session.sh" E2E_PROGRAM="$program" E2E_ARTIFACTS="$artifacts" E2E_WORK="$work" \
    E2E_DOVECOT="$dovecot $servers/dovecot" E2E_MAILUTILS="$mailutils $servers/mailutils" \
    E2E_DOVECOT_ADDRESS="127.0.0.1:$(sed -n 's/^PORT=//p' "$work/dovecot.out")" \
    E2E_MAILUTILS_PORT="$(sed -n 's/^PORT=//p' "$work/mailutils.out")" \
    E2E_DOVECOT_MAILDIR_ANN="$(sed -n 's/^MAILDIR_ann@lark.test=//p' "$work/dovecot.out")" \
    E2E_DOVECOT_MAILDIR_CAT="$(sed -n 's/^MAILDIR_cat@lark.test=//p' "$work/dovecot.out")" \
    E2E_TRAY_HOST="$host"
e2e_verdict
