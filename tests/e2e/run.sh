#!/usr/bin/env bash
# The real-window test: the installed program in a real X session.
#
#   tests/e2e/run.sh BUILD_DIR [ARTIFACT_DIR]
#
# Installs BUILD_DIR into a temporary DESTDIR, starts the demo mailbox, and
# under Xvfb with the XEmbed tray host trayer runs tests/e2e/session.sh,
# which types the demo account into the login window with real key events
# and checks the tray icon, its tooltip, a pop-up, the settings file and the
# windows; then signs in with a provider: the tests' authorization server
# (BUILD_DIR/tests/oauth-test-server) and a Dovecot that checks its tokens.
# Screenshots go to ARTIFACT_DIR (default BUILD_DIR/e2e-artifacts).
# Exit status 0 when every check passed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/prelude.sh
source "$here/prelude.sh"
e2e_arguments e2e "$@"
e2e_need xvfb-run trayer xdotool xwininfo import convert tesseract

work=$(mktemp -d -t postlark-e2e.XXXXXX)
# Dovecot's own users must reach its folder: one outside the private $work.
token_dovecot=$(mktemp -d -t postlark-e2e-dovecot.XXXXXX)
chmod 755 "$token_dovecot"
demo_pid=""
authorization_pid=""
cleanup() {
    for pid in "$demo_pid" "$authorization_pid"; do
        [[ -n $pid ]] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ ! -e $token_dovecot/server/fixture.env ]] ||
        "$source_dir/tests/scripts/dovecot-fixture.sh" stop "$token_dovecot/server" || true
    rm -rf "$work" "$token_dovecot"
}
trap cleanup EXIT

mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.txt

e2e_install

# The demo mailbox finds its running instance through XDG_RUNTIME_DIR.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
"$source_dir/scripts/demo-mailbox.sh" </dev/null >"$work/demo.out" 2>&1 &
demo_pid=$!
for _ in $(seq 1 300); do
    grep -q '^  Server address:' "$work/demo.out" && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^  Server address:' "$work/demo.out" || {
    cat "$work/demo.out" >&2
    echo "e2e: the demo mailbox did not start" >&2
    exit 1
}
field() { sed -n "s/^  $1: *//p" "$work/demo.out"; }

# The sign-in with a provider: the tests' authorization server, which grants
# at once, and a Dovecot that takes only tokens it vouches for.
authorization_server="$build_dir/tests/oauth-test-server"
e2e_built "$authorization_server"
"$authorization_server" --control "$work/oauth-control" >"$work/oauth.out" 2>"$work/oauth.log" &
authorization_pid=$!
for _ in $(seq 1 100); do
    grep -q '^CLIENT_ID=' "$work/oauth.out" && break
    kill -0 "$authorization_pid" 2>/dev/null || break
    sleep 0.1
done
oauth() { sed -n "s/^$1=//p" "$work/oauth.out"; }
[[ -n $(oauth CLIENT_ID) ]] || {
    cat "$work/oauth.log" >&2
    echo "e2e: the authorization server did not start" >&2
    exit 1
}
echo "tester:not-the-way-in" | "$source_dir/tests/scripts/dovecot-fixture.sh" start "$token_dovecot/server" \
    --owner $$ --users-stdin --oauth2 "$(oauth INTROSPECT)" >"$work/token-dovecot.out" || {
    echo "e2e: the Dovecot for tokens did not start" >&2
    exit 1
}
token_port=$(sed -n 's/^PORT=//p' "$work/token-dovecot.out")

e2e_session "$here/session.sh" E2E_PROGRAM="$program" E2E_ARTIFACTS="$artifacts" E2E_WORK="$work" \
    E2E_USER="$(field 'User ID')" E2E_PASSWORD="$(field 'Password')" \
    E2E_ADDRESS="$(field 'Server address')" \
    E2E_DELIVER="$source_dir/scripts/demo-mailbox.sh deliver" \
    E2E_OAUTH_AUTHORIZE="$(oauth AUTHORIZE)" E2E_OAUTH_TOKEN="$(oauth TOKEN)" \
    E2E_OAUTH_CLIENT_ID="$(oauth CLIENT_ID)" \
    E2E_OAUTH_COMMAND="$authorization_server --control $work/oauth-control" \
    E2E_TOKEN_ADDRESS="127.0.0.1:$token_port" \
    E2E_TOKEN_DELIVER="$source_dir/tests/scripts/dovecot-fixture.sh deliver $token_dovecot/server tester"
e2e_verdict
