# shellcheck shell=bash
# The set-up that the benchmarks' sessions in a real tray (tray-session.sh,
# mailboxes-session.sh; each inside the X server that scripts/bench.sh
# starts) share: a scratch folder with the processes to stop along with it,
# the Dovecot fixture, polling, the desktop (no session bus, none of the
# user's XDG folders, trayer's panel) and the figures read of a process.

fixture="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/scripts/dovecot-fixture.sh"
pids=()

# session_begin NAME TEMPLATE: NAME starts the line of a failure; the
# scratch folder (work) is made from the mktemp TEMPLATE, and it, every
# process in pids and the Dovecot of $work/server go when the script ends.
session_begin() {
    session_name=$1
    work=$(mktemp -d -t "$2")
    # The Dovecot's own users reach its folder below this one.
    chmod 711 "$work"
    trap stop_all EXIT
}

stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$fixture" stop "$work/server" >/dev/null 2>&1 || true
    wait 2>/dev/null || true
    rm -rf "$work"
}

die() {
    echo "$session_name: $*" >&2
    exit 1
}

# poll SECONDS COMMAND...: true as soon as COMMAND succeeds (tried every 50 ms).
poll() {
    local limit=$(($1 * 20))
    shift
    local i
    for ((i = 0; i < limit; i++)); do
        "$@" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# The programs find no session bus and none of the user's own folders (each
# gets a HOME of its own), and trayer's panel is their tray.
start_desktop() {
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
    trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
    pids+=($!)
    poll 30 bash -c 'xwininfo -root -tree | grep -q "\"panel\""' || die "trayer shows no panel"
}

# CPU time of all the threads of process $1, in nanoseconds.
cpu_ns() {
    local total=0 task
    for task in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(cut -d' ' -f1 "$task")))
    done
    echo "$total"
}
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
