#!/usr/bin/env bash
# A throw-away Dovecot POP3 server on loopback, for tests and the demo mailbox.
#
#   dovecot-fixture.sh start DIR [--owner PID] [--users-stdin] [--address A]
#                     [--no-ssl] [--secure-logins-only] [--keep-login-processes]
#                     [USER:PASSWORD ...]
#       Writes DIR/dovecot.conf, a CA and a server certificate for localhost,
#       127.0.0.1 and 127.0.0.2, one Maildir per user, and starts "dovecot -F"
#       in the background on two free ports of loopback address A (127.0.0.1
#       unless given): plain POP3, which offers STLS, and implicit TLS.
#       --no-ssl: no TLS at all (no STLS, no implicit TLS port, TLS_PORT=0).
#       --keep-login-processes: one login process serves every connection
#       ("service_count = 0"), so TLS sessions can be resumed; by default each
#       connection gets a process of its own, with TLS keys of its own.
#       --secure-logins-only: Debian's default "disable_plaintext_auth = yes",
#       so a login in the clear is refused (but Dovecot counts a client whose
#       address is the server's own as secure).
#       Returns once the server greets. Prints, and records in DIR/fixture.env,
#       PORT=, TLS_PORT=, CA_FILE=, PID= and MAILDIR_<USER>= lines.
#       With --owner, the server is stopped as soon as process PID is gone, so a
#       crashed test leaves no server behind. --users-stdin reads one
#       USER:PASSWORD a line from standard input. Without users: tester:secret.
#       With --oauth2 URL, logins also take SASL XOAUTH2 and OAUTHBEARER with
#       an access token, which the server checks at the OAuth 2.0 token
#       introspection endpoint URL (RFC 7662, by POST).
#   dovecot-fixture.sh deliver DIR USER FILE
#       Puts FILE into USER's Maildir/new/ and has the server number it at
#       once, so that mails are numbered in the order they were delivered.
#   dovecot-fixture.sh sync DIR USER
#       Has the server number the mails that were put into USER's Maildir.
#   dovecot-fixture.sh stop DIR
#       Stops the server recorded in DIR/fixture.env, by its PID.
#
# Runs as root (the server's own processes then run as the Debian package's
# users "dovecot" and "dovenull", and mail belongs to "nobody", since Dovecot
# never reads mail as root) and as a normal user (everything runs as that
# user). Never touches the system's Dovecot.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/server-fixture-lib.sh"

DOVECOT=${DOVECOT:-/usr/sbin/dovecot}

die() {
    echo "dovecot-fixture: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR [--owner PID] [--users-stdin] [--oauth2 URL] [USER:PASSWORD ...]" >&2
    echo "       $0 deliver DIR USER FILE" >&2
    echo "       $0 sync DIR USER" >&2
    echo "       $0 stop DIR" >&2
    exit 2
}

# Users are stored with a salted SHA-512 crypt hash: no password lies in the
# clear on disk, even for a throw-away server.
write_users() {
    local dir=$1
    shift
    : >"$dir/users"
    local entry name password hash
    for entry in "$@"; do
        name=${entry%%:*}
        password=${entry#*:}
        [[ $entry == *:* && $name =~ ^[A-Za-z0-9._-]+(@[A-Za-z0-9.-]+)?$ ]] ||
            die "a user is NAME:PASSWORD with NAME of letters, digits, '.', '_' or '-' (and one '@' before a domain): '$name'"
        hash=$(printf '%s' "$password" | openssl passwd -6 -stdin)
        mkdir -p "$dir/home/$name/Maildir/"{new,cur,tmp}
        printf '%s:{SHA512-CRYPT}%s\n' "$name" "$hash" >>"$dir/users"
    done
}

write_config() {
    local dir=$1 port=$2 tls_port=$3 internal_user=$4 login_user=$5 mail_uid=$6 mail_gid=$7
    local address=$8 ssl=$9 plaintext_auth=${10} login_processes=${11}
    cat >"$dir/dovecot.conf" <<EOF
# Written by dovecot-fixture.sh for one test run; nothing here is shared
# with the system's Dovecot.
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
info_log_path = $dir/dovecot.log
instance_name = postlark-fixture-$port

protocols = pop3
listen = $address
ssl = $ssl
$(if [[ $ssl == yes ]]; then
        echo "ssl_cert = <$dir/server.pem"
        echo "ssl_key = <$dir/server.key"
    fi)
disable_plaintext_auth = $(if [[ $plaintext_auth == yes ]]; then echo no; else echo yes; fi)
auth_mechanisms = plain${OAUTH2_URL:+ xoauth2 oauthbearer}
$(oauth2_passdb "$dir")

default_internal_user = $internal_user
default_internal_group = $(id -gn "$internal_user")
default_login_user = $login_user
first_valid_uid = 1
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv

passdb {
  driver = passwd-file
  args = scheme=SHA512-CRYPT $dir/users
}
userdb {
  driver = static
  args = uid=$mail_uid gid=$mail_gid home=$dir/home/%u
}

service pop3-login {
  inet_listener pop3 {
    address = $address
    port = $port
  }
  inet_listener pop3s {
    address = $address
    port = $tls_port
$(if [[ $ssl == yes ]]; then echo "    ssl = yes"; fi)
  }
$(if ((EUID != 0)); then echo "  chroot ="; fi)
$(if [[ $login_processes == kept ]]; then echo "  service_count = 0"; fi)
}

service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = 0
  }
}
# Refused logins must not make the next login from 127.0.0.1 wait longer and
# longer: tests refuse logins on purpose.
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
$(if ((EUID != 0)); then echo "  chroot ="; fi)
}
EOF
}

# The token logins: a passdb that asks the introspection endpoint about each
# token; nothing when no endpoint was given.
oauth2_passdb() {
    [[ -n ${OAUTH2_URL:-} ]] || return 0
    printf '%s\n' "introspection_url = $OAUTH2_URL" "introspection_mode = post" \
        "username_attribute = username" "active_attribute = active" "active_value = true" \
        "force_introspection = yes" >"$1/oauth2.conf.ext"
    printf '%s\n' "passdb {" "  driver = oauth2" "  mechanisms = xoauth2 oauthbearer" \
        "  args = $1/oauth2.conf.ext" "}"
    # The token tests have many tokens refused on purpose: answered at once.
    printf '%s\n' "auth_failure_delay = 0"
}

# True once something accepts connections on port $1.
listens() {
    { exec 3<>"/dev/tcp/$ADDRESS/$1"; } 2>/dev/null || return 1
    exec 3<&- 3>&-
}

# True once process $1 holds the listeners on ports $2 (plain) and $3 (TLS,
# unless $4 is "no"), greets on the plain one and accepts on the TLS one.
ready() {
    owns_listener "$1" "$2" && greets "$2" || return 1
    [[ $4 == no ]] || { owns_listener "$1" "$3" && listens "$3"; }
}

start() {
    [[ $# -ge 1 ]] || usage
    local dir=$1 owner=""
    shift
    local users=() ssl=yes plaintext_auth=yes login_processes=each
    ADDRESS=127.0.0.1
    while (($# > 0)); do
        case $1 in
        --address)
            [[ $# -ge 2 && $2 =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "--address takes a loopback address"
            ADDRESS=$2
            shift 2
            ;;
        --no-ssl)
            ssl=no
            shift
            ;;
        --secure-logins-only)
            plaintext_auth=no
            shift
            ;;
        --keep-login-processes)
            login_processes=kept
            shift
            ;;
        --owner)
            [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || usage
            owner=$2
            shift 2
            ;;
        --oauth2)
            [[ $# -ge 2 && $2 == http*://* ]] || usage
            OAUTH2_URL=$2
            shift 2
            ;;
        --users-stdin)
            # One NAME:PASSWORD a line, so that no password shows in "ps".
            local line
            while IFS= read -r line; do
                [[ -z $line ]] || users+=("$line")
            done
            shift
            ;;
        *)
            users+=("$1")
            shift
            ;;
        esac
    done
    ((${#users[@]} > 0)) || users=(tester:secret)
    set -- "${users[@]}"
    [[ -x $DOVECOT ]] || die "$DOVECOT is missing (install the Debian packages dovecot-core and dovecot-pop3d)"
    command -v openssl >/dev/null || die "openssl is missing"

    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd -P)
    [[ ! -e $dir/fixture.env ]] || die "$dir already holds a running fixture; stop it first"

    local internal_user login_user mail_uid mail_gid
    if ((EUID == 0)); then
        local user
        for user in dovecot dovenull nobody; do
            getent passwd "$user" >/dev/null ||
                die "the user '$user' is missing (the dovecot-core package creates 'dovecot' and 'dovenull')"
        done
        internal_user=dovecot
        login_user=dovenull
        # Dovecot never reads mail as root: the mail belongs to "nobody", and
        # files that root puts into new/ stay readable and movable for it.
        mail_uid=$(id -u nobody)
        mail_gid=$(id -g nobody)
        chmod 711 "$dir"
        runuser -u nobody -- test -x "$dir" ||
            die "$dir must be reachable by other users (make its parent directories searchable: chmod o+x)"
    else
        internal_user=$(id -un)
        login_user=$internal_user
        mail_uid=$(id -u)
        mail_gid=$(id -g)
    fi

    make_certificates "$dir" "Postlark test CA" "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2"
    write_users "$dir" "$@"
    chmod 644 "$dir/users"
    chown -R "$mail_uid:$mail_gid" "$dir/home"
    mkdir -p "$dir/state"

    local port tls_port pid
    for _ in $(seq 1 20); do
        port=$(random_port)
        tls_port=$(random_port)
        [[ $port != "$tls_port" ]] || continue
        write_config "$dir" "$port" "$tls_port" "$internal_user" "$login_user" "$mail_uid" "$mail_gid" \
            "$ADDRESS" "$ssl" "$plaintext_auth" "$login_processes"
        : >"$dir/dovecot.log"
        # Its own session, so that a terminal's Ctrl+C reaches only the caller,
        # which then stops the server in order.
        setsid "$DOVECOT" -F -c "$dir/dovecot.conf" >>"$dir/dovecot.log" 2>&1 </dev/null &
        pid=$!
        # The child is ours and not yet reaped, so its PID cannot be given to
        # another program meanwhile: "alive" is enough here. (Its command line
        # names the configuration only once setsid has started the server, so
        # "serves" could call a server that is still starting gone.)
        local started=no
        for _ in $(seq 1 100); do
            alive "$pid" || break
            if ready "$pid" "$port" "$tls_port" "$ssl"; then
                started=yes
                break
            fi
            sleep 0.1
        done
        [[ $started == no ]] || break
        if alive "$pid"; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            tail -n 20 "$dir/dovecot.log" >&2
            die "the server did not greet on $ADDRESS:$port within 10 s"
        fi
        wait "$pid" 2>/dev/null || true
        if grep -q "Address already in use" "$dir/dovecot.log"; then
            pid=""
            continue
        fi
        tail -n 20 "$dir/dovecot.log" >&2
        die "the server did not start"
    done
    [[ -n ${pid:-} ]] || die "found no free loopback port in 20 attempts"

    {
        echo "PORT=$port"
        if [[ $ssl == yes ]]; then echo "TLS_PORT=$tls_port"; else echo "TLS_PORT=0"; fi
        echo "CA_FILE=$dir/ca.pem"
        echo "PID=$pid"
        local entry
        for entry in "$@"; do
            echo "MAILDIR_${entry%%:*}=$dir/home/${entry%%:*}/Maildir"
        done
    } >"$dir/fixture.env.tmp"
    mv "$dir/fixture.env.tmp" "$dir/fixture.env"

    if [[ -n $owner ]]; then
        # Detached from every pipe of the caller, so that the caller's reader
        # sees the end of this script's output at once.
        setsid bash -c 'while [[ -e /proc/$1 ]] && grep -q "^State:[[:space:]]*[^Z]" /proc/$1/status &&
                              [[ -e /proc/$2 ]]; do sleep 1; done
                        "$3" stop "$4"' watchdog "$owner" "$pid" "$(realpath "$0")" "$dir" \
            </dev/null >/dev/null 2>&1 &
    fi
    cat "$dir/fixture.env"
}

env_value() {
    sed -n "s/^$2=//p" "$1/fixture.env"
}

deliver() {
    [[ $# -eq 3 ]] || usage
    local dir=$1 user=$2 file=$3 maildir
    [[ -e $dir/fixture.env ]] || die "no fixture runs in $dir"
    maildir=$(env_value "$dir" "MAILDIR_$user")
    [[ -n $maildir ]] || die "no user '$user' in $dir"
    # One reading of the clock: seconds and microseconds from two readings
    # can straddle a second and sort a later mail first.
    local now name
    now=$(date +%s.%N)
    name="${now%.*}.M${now:${#now}-9:6}P$$R$RANDOM.postlark-fixture"
    # Written under tmp/ and renamed, so the server never sees half a mail.
    cp "$file" "$maildir/tmp/$name"
    # As root, the server reads mail as another user.
    chmod 644 "$maildir/tmp/$name"
    mv "$maildir/tmp/$name" "$maildir/new/$name"
    sync_mailbox "$dir" "$user"
    echo "$maildir/new/$name"
}

# The server numbers new mails in the order it happens to read the directory
# at the next login, not in the order they came. Looking at the mailbox now
# numbers each mail as it comes.
sync_mailbox() {
    [[ $# -eq 2 ]] || usage
    local dir=$1 user=$2
    [[ -e $dir/fixture.env ]] || die "no fixture runs in $dir"
    doveadm -c "$dir/dovecot.conf" mailbox status -u "$user" messages INBOX >/dev/null ||
        die "the server cannot number the mails of '$user'"
}

stop() {
    [[ $# -eq 1 ]] || usage
    local dir=$1 pid i
    [[ -e $dir/fixture.env ]] || return 0
    pid=$(env_value "$dir" PID)
    local config
    config=$(cd "$dir" && pwd -P)/dovecot.conf
    if [[ -n $pid ]] && serves "$pid" "$config"; then
        kill "$pid" 2>/dev/null || true
        for i in $(seq 1 200); do
            serves "$pid" "$config" || break
            sleep 0.05
        done
        if serves "$pid" "$config"; then
            echo "dovecot-fixture: the server ($pid) ignored SIGTERM; killing it" >&2
            kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$dir/fixture.env"
}

command=${1:-}
[[ -n $command ]] || usage
shift
case $command in
start) start "$@" ;;
deliver) deliver "$@" ;;
sync) sync_mailbox "$@" ;;
stop) stop "$@" ;;
*) usage ;;
esac
