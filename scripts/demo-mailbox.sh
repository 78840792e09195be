#!/usr/bin/env bash
# A demo mailbox for trying Postlark without a mail account:
#
#   scripts/demo-mailbox.sh            starts a private POP3 server (Dovecot) on
#                                      127.0.0.1 with a demo user and a few
#                                      sample mails, prints what to type into
#                                      the login window, then delivers one more
#                                      mail each time you press Enter; q (or
#                                      Ctrl+C) stops it.
#   scripts/demo-mailbox.sh deliver    delivers one more mail to the running
#                                      demo, from another terminal or a script.
#
# Everything lives in a temporary directory that is removed at the end; the
# system's own Dovecot is never started. Without a terminal the demo runs
# until it gets SIGTERM or SIGINT.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fixture="$(dirname "$here")/tests/scripts/dovecot-fixture.sh"
demo_user=demo
# Where "deliver" finds the running demo.
pointer="${XDG_RUNTIME_DIR:-${HOME:-/tmp}/.cache}/postlark-demo.dir"

die() {
    echo "demo-mailbox: $*" >&2
    exit 1
}

# Writes one RFC 5322 message with LF line ends (Dovecot hands it out with
# CR LF) to standard output.
sample_mail() {
    local from=$1 subject=$2 body=$3
    printf 'From: %s\nTo: Demo User <demo@localhost>\nSubject: %s\nDate: %s\n' \
        "$from" "$subject" "$(LC_ALL=C date -R)"
    printf 'Message-ID: <%s.%s@postlark-demo.localhost>\n' "$(date +%s%N)" "$RANDOM"
    printf 'MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\n%s\n' "$body"
}

deliver_mail() {
    local dir=$1 from=$2 subject=$3 body=$4 file
    file=$(mktemp "$dir/mail.XXXXXX")
    sample_mail "$from" "$subject" "$body" >"$file"
    "$fixture" deliver "$dir/server" "$demo_user" "$file" >/dev/null
    rm -f "$file"
}

next_number() {
    local dir=$1 number
    number=$(($(cat "$dir/delivered" 2>/dev/null || echo 0) + 1))
    echo "$number" >"$dir/delivered"
    echo "$number"
}

deliver_one_more() {
    local dir=$1 number
    number=$(next_number "$dir")
    deliver_mail "$dir" "Postlark Demo <demo-sender@localhost>" "Demo mail number $number" \
        "This is demo mail number $number, delivered on request."
    echo "Delivered demo mail number $number; Postlark sees it at its next check (or at once with \"Check Now\" from its tray menu)."
}

running_demo_dir() {
    [[ -r $pointer ]] || return 1
    local dir
    dir=$(<"$pointer")
    [[ -d $dir/server && -O $dir && -e $dir/server/fixture.env ]] || return 1
    echo "$dir"
}

command_deliver() {
    local dir
    dir=$(running_demo_dir) || die "no demo mailbox is running (start one with $0)"
    deliver_one_more "$dir"
}

demo_dir=""
stop_demo() {
    trap - EXIT INT TERM
    if [[ -n $demo_dir ]]; then
        "$fixture" stop "$demo_dir/server" || true
        [[ "$(cat "$pointer" 2>/dev/null)" != "$demo_dir" ]] || rm -f "$pointer"
        rm -rf "$demo_dir"
        demo_dir=""
        echo "The demo mailbox has stopped."
    fi
}

command_start() {
    [[ -x /usr/sbin/dovecot ]] || "$here/ensure-packages.sh"
    if running_demo_dir >/dev/null; then
        die "a demo mailbox is already running; use '$0 deliver', or stop it first"
    fi

    demo_dir=$(mktemp -d -t postlark-demo.XXXXXX)
    trap stop_demo EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # Dovecot's unprivileged helpers must reach the server's directory.
    chmod 711 "$demo_dir"

    local password
    password=$(openssl rand -hex 6)
    printf '%s:%s\n' "$demo_user" "$password" |
        "$fixture" start "$demo_dir/server" --owner $$ --users-stdin >"$demo_dir/server.out"
    local port
    port=$(sed -n 's/^PORT=//p' "$demo_dir/server.out")

    deliver_mail "$demo_dir" "Ann Example <ann@example.org>" "Welcome to the Postlark demo" \
        "Postlark announced this mail from the demo mailbox."
    deliver_mail "$demo_dir" "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@example.org>" \
        "=?UTF-8?B?w4RwZmVs?= und Birnen" \
        "A subject with an encoded word: it reads \"Äpfel und Birnen\"."
    deliver_mail "$demo_dir" "Bob Example <bob@example.org>" "Lunch on Friday?" \
        "Shall we meet at noon?"
    echo 0 >"$demo_dir/delivered"

    mkdir -p "$(dirname "$pointer")"
    echo "$demo_dir" >"$pointer"

    # The server offers STLS with a certificate of the demo's own authority,
    # which no system trusts: Postlark shows its fingerprint and asks.
    local fingerprint
    fingerprint=$(openssl x509 -in "$demo_dir/server/server.pem" -noout -fingerprint -sha256 | sed 's/^[^=]*=//')
    cat <<EOF
The demo mailbox is running, with 3 mails. Type this into Postlark's login window:

  User ID:         $demo_user
  Password:        $password
  Server address:  127.0.0.1:$port

Postlark then asks whether to trust the server's certificate, which the demo
made for itself. Trust it if the fingerprint it shows is this one:

  Fingerprint:     $fingerprint

EOF
    if [[ -t 0 ]]; then
        local answer
        while true; do
            read -r -p "Press Enter to deliver a new mail, or q and Enter to stop: " answer || break
            case $answer in
            q | Q | quit | exit) break ;;
            *) deliver_one_more "$demo_dir" ;;
            esac
        done
    else
        echo "Deliver more mail with: $0 deliver. Stop the demo with Ctrl+C or: kill $$"
        # Waits in the background so that the signal traps run at once.
        while true; do
            sleep 1 &
            wait $! || true
        done
    fi
}

case ${1:-start} in
start) command_start ;;
deliver) command_deliver ;;
-h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' ;;
*)
    echo "usage: $0 [start | deliver]" >&2
    exit 2
    ;;
esac
