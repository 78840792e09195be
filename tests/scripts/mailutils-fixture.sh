#!/usr/bin/env bash
# A throw-away GNU Mailutils POP3 server (Debian's mailutils-pop3d) on
# loopback: a second real server beside Dovecot, for the tests that watch
# mailboxes on two servers.
#
#   mailutils-fixture.sh start DIR [--owner PID] [--users-stdin] [--no-ssl]
#                       [--port N] [USER@DOMAIN:PASSWORD ...]
#       Writes DIR/pop3d.conf, a CA and a server certificate for localhost and
#       127.0.0.1, one password file per domain (virtual domains: a user logs
#       in as USER@DOMAIN) and one Maildir per user, and starts "pop3d" in the
#       foreground, in the background, on a free port of 127.0.0.1 (or on
#       port N): plain POP3 that offers STLS (--no-ssl: no TLS at all).
#       Returns once the server greets. Prints, and records in DIR/fixture.env,
#       PORT=, CA_FILE=, PID= and MAILDIR_<USER@DOMAIN>= lines (the address
#       with "@" and "." as "_"). With --owner, the server is stopped as soon
#       as process PID is gone. --users-stdin reads one USER@DOMAIN:PASSWORD a
#       line from standard input. Without users: tester@mailutils.test:secret.
#       A stopped fixture can be started again in the same DIR with the same
#       users and port: its mail is kept.
#   mailutils-fixture.sh deliver DIR USER@DOMAIN FILE
#       Puts FILE into the user's Maildir/new/; prints its path.
#   mailutils-fixture.sh count DIR USER@DOMAIN
#       Prints how many mails the user's Maildir holds.
#   mailutils-fixture.sh stop DIR [PID]
#       Stops the server recorded in DIR/fixture.env, by its PID (with PID:
#       only when that is the one recorded).
#
# The server never runs as root, installs nothing and never touches the
# system's configuration: as root it runs as "nobody" with the group "mail"
# (which it insists on); as another user it runs as that user in a user
# namespace of its own. Either way it runs in mount and UTS namespaces of its
# own, with the host name "localhost" and a resolver that points at
# 127.0.0.1, since it looks its host name up for each session: no name query
# ever leaves the machine.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/server-fixture-lib.sh"

POP3D=${POP3D:-/usr/sbin/pop3d}

die() {
    echo "mailutils-fixture: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR [--owner PID] [--users-stdin] [--no-ssl] [--port N] [USER@DOMAIN:PASSWORD ...]" >&2
    echo "       $0 deliver DIR USER@DOMAIN FILE" >&2
    echo "       $0 count DIR USER@DOMAIN" >&2
    echo "       $0 stop DIR [PID]" >&2
    exit 2
}

env_name() {
    local name=${1//@/_}
    echo "MAILDIR_${name//./_}"
}

# One password file per domain, lines as in /etc/passwd with a salted
# SHA-512 crypt hash: no password lies in the clear on disk.
write_users() {
    local dir=$1 uid=$2 gid=$3
    shift 3
    rm -rf "$dir/passwd"
    mkdir -p "$dir/passwd"
    local entry login password name domain hash
    for entry in "$@"; do
        login=${entry%%:*}
        password=${entry#*:}
        [[ $entry == *:* && $login =~ ^[A-Za-z0-9._-]+@[A-Za-z0-9.-]+$ ]] ||
            die "a user is NAME@DOMAIN:PASSWORD with NAME of letters, digits, '.', '_' or '-': '$login'"
        name=${login%@*}
        domain=${login#*@}
        hash=$(printf '%s' "$password" | openssl passwd -6 -stdin)
        mkdir -p "$dir/home/$login/INBOX/"{new,cur,tmp}
        printf '%s:%s:%s:%s::%s:/bin/false\n' "$name" "$hash" "$uid" "$gid" "$dir/home/$login" \
            >>"$dir/passwd/$domain"
    done
    chmod 644 "$dir"/passwd/*
}

write_config() {
    local dir=$1 port=$2 ssl=$3
    cat >"$dir/pop3d.conf" <<EOF
# Written by mailutils-fixture.sh for one test run; nothing here is shared
# with the system's configuration.
logging { syslog false; }
auth {
  authentication generic;
  authorization virtdomain;
}
virtdomain { passwd-dir $dir/passwd; }
mandatory-locking {
  enable true;
  lock-directory $dir/locks;
}
$(if [[ $ssl == yes ]]; then
        echo "tls {"
        echo "  ssl-certificate-file $dir/server.pem;"
        echo "  ssl-key-file $dir/server.key;"
        echo "}"
    fi)
mode daemon;
foreground true;
pidfile $dir/run/pop3d.pid;
server 127.0.0.1:$port {
  tls-mode $(if [[ $ssl == yes ]]; then echo stls; else echo false; fi);
  timeout 600;
}
EOF
}

# The server, in namespaces of its own (see the top of this file).
launch() {
    local dir=$1
    local setup="mount --bind '$dir/resolv.conf' /etc/resolv.conf &&
        mount --bind '$dir/hosts' /etc/hosts && hostname localhost && exec"
    if ((EUID == 0)); then
        setsid unshare --mount --uts --propagation private sh -c "$setup setpriv \
            --reuid=nobody --regid=mail --clear-groups '$POP3D' --config-file='$dir/pop3d.conf'" \
            >>"$dir/pop3d.log" 2>&1 </dev/null &
    else
        # Root of an outer namespace for the mounts; the server itself in an
        # inner one whose group is "mail".
        setsid unshare --user --map-root-user --mount --uts --propagation private sh -c "$setup \
            unshare --user --map-user=0 --map-group=$MAIL_GID '$POP3D' --config-file='$dir/pop3d.conf'" \
            >>"$dir/pop3d.log" 2>&1 </dev/null &
    fi
    echo $!
}

start() {
    [[ $# -ge 1 ]] || usage
    local dir=$1 owner="" ssl=yes fixed_port=""
    shift
    local users=()
    while (($# > 0)); do
        case $1 in
        --no-ssl)
            ssl=no
            shift
            ;;
        --port)
            [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || usage
            fixed_port=$2
            shift 2
            ;;
        --owner)
            [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || usage
            owner=$2
            shift 2
            ;;
        --users-stdin)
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
    ((${#users[@]} > 0)) || users=(tester@mailutils.test:secret)
    [[ -x $POP3D ]] || die "$POP3D is missing (install the Debian package mailutils-pop3d)"
    command -v openssl >/dev/null || die "openssl is missing"
    command -v unshare >/dev/null || die "unshare is missing"
    MAIL_GID=$(getent group mail | cut -d: -f3)
    [[ -n $MAIL_GID ]] || die "the group 'mail' is missing"

    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd -P)
    [[ ! -e $dir/fixture.env ]] || die "$dir already holds a running fixture; stop it first"

    local uid gid owner_spec
    if ((EUID == 0)); then
        uid=$(id -u nobody)
        gid=$MAIL_GID
        owner_spec="nobody:$MAIL_GID"
        chmod 711 "$dir"
        runuser -u nobody -- test -x "$dir" ||
            die "$dir must be reachable by other users (make its parent directories searchable: chmod o+x)"
    else
        # Root in the server's inner namespace is this user outside.
        uid=0
        gid=$MAIL_GID
        owner_spec=""
    fi

    [[ -e $dir/ca.pem ]] || make_certificates "$dir" "Postlark test CA (Mailutils)" "DNS:localhost,IP:127.0.0.1"
    write_users "$dir" "$uid" "$gid" "${users[@]}"
    mkdir -p "$dir/locks" "$dir/run"
    printf 'nameserver 127.0.0.1\n' >"$dir/resolv.conf"
    printf '127.0.0.1 localhost\n::1 localhost\n' >"$dir/hosts"
    chmod 644 "$dir/resolv.conf" "$dir/hosts"
    if [[ -n $owner_spec ]]; then
        chown -R "$owner_spec" "$dir/home" "$dir/locks" "$dir/run" "$dir/server.key"
    fi

    local port pid attempt started
    for attempt in $(seq 1 20); do
        port=${fixed_port:-$(random_port)}
        write_config "$dir" "$port" "$ssl"
        : >"$dir/pop3d.log"
        pid=$(launch "$dir")
        started=no
        for _ in $(seq 1 100); do
            alive "$pid" || break
            if owns_listener "$pid" "$port" && greets "$port"; then
                started=yes
                break
            fi
            sleep 0.1
        done
        [[ $started == no ]] || break
        if alive "$pid"; then
            kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            tail -n 20 "$dir/pop3d.log" >&2
            die "the server did not greet on 127.0.0.1:$port within 10 s"
        fi
        wait "$pid" 2>/dev/null || true
        if [[ -z $fixed_port ]] && grep -qi "address already in use" "$dir/pop3d.log"; then
            pid=""
            continue
        fi
        tail -n 20 "$dir/pop3d.log" >&2
        die "the server did not start"
    done
    [[ -n ${pid:-} ]] || die "found no free loopback port in 20 attempts"

    {
        echo "PORT=$port"
        echo "CA_FILE=$dir/ca.pem"
        echo "PID=$pid"
        local entry
        for entry in "${users[@]}"; do
            echo "$(env_name "${entry%%:*}")=$dir/home/${entry%%:*}/INBOX"
        done
    } >"$dir/fixture.env.tmp"
    mv "$dir/fixture.env.tmp" "$dir/fixture.env"

    if [[ -n $owner ]]; then
        setsid bash -c 'while [[ -e /proc/$1 ]] && grep -q "^State:[[:space:]]*[^Z]" /proc/$1/status &&
                              [[ -e /proc/$2 ]]; do sleep 1; done
                        "$3" stop "$4" "$2"' watchdog "$owner" "$pid" "$(realpath "$0")" "$dir" \
            </dev/null >/dev/null 2>&1 &
    fi
    cat "$dir/fixture.env"
}

maildir_of() {
    local dir=$1 user=$2 maildir
    [[ -e $dir/fixture.env ]] || die "no fixture runs in $dir"
    maildir=$(sed -n "s/^$(env_name "$user")=//p" "$dir/fixture.env")
    [[ -n $maildir ]] || die "no user '$user' in $dir"
    echo "$maildir"
}

deliver() {
    [[ $# -eq 3 ]] || usage
    local dir=$1 user=$2 file=$3 maildir now name
    maildir=$(maildir_of "$dir" "$user")
    now=$(date +%s.%N)
    name="${now%.*}.M${now:${#now}-9:6}P$$R$RANDOM.postlark-fixture"
    # Written under tmp/ and renamed, so the server never sees half a mail.
    cp "$file" "$maildir/tmp/$name"
    chmod 644 "$maildir/tmp/$name"
    # The server opens a mail for writing: as root, the mail is its user's.
    if ((EUID == 0)); then
        chown "nobody:$(getent group mail | cut -d: -f3)" "$maildir/tmp/$name"
    fi
    mv "$maildir/tmp/$name" "$maildir/new/$name"
    echo "$maildir/new/$name"
}

count() {
    [[ $# -eq 2 ]] || usage
    local maildir
    maildir=$(maildir_of "$1" "$2")
    find "$maildir/new" "$maildir/cur" -type f | wc -l
}

stop() {
    [[ $# -ge 1 && $# -le 2 ]] || usage
    local dir=$1 pid config
    [[ -e $dir/fixture.env ]] || return 0
    pid=$(sed -n 's/^PID=//p' "$dir/fixture.env")
    # The watchdog of a server that was stopped and started again in DIR
    # names the old one: the new one is not its to stop.
    [[ -z ${2:-} || $2 == "$pid" ]] || return 0
    config=$(cd "$dir" && pwd -P)/pop3d.conf
    if [[ -n $pid ]] && serves "$pid" "$config"; then
        # The whole session: the server and the processes of open sessions.
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 200); do
            serves "$pid" "$config" || break
            sleep 0.05
        done
        if serves "$pid" "$config"; then
            echo "mailutils-fixture: the server ($pid) ignored SIGTERM; killing it" >&2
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
count) count "$@" ;;
stop) stop "$@" ;;
*) usage ;;
esac
