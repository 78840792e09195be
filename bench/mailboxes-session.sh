#!/usr/bin/env bash
# Several mailboxes on a slow server, the program itself in a real tray (run
# inside an X server, e.g. xvfb-run, by scripts/bench.sh): one program
# watching one mailbox and one watching MAILBOXES, side by side, each of its
# own Dovecot users behind a relay that holds back every reply of the server
# for DELAY_MS (bench/delayrelay.cpp). Prints Markdown table rows:
#   - one round of "Check Now": from the first connection of the round that
#     the relay sees to the last one it closes, the median of ROUNDS;
#   - resident memory after IDLE_SECONDS in the tray with the periodic checks
#     off ("Enabled" unticked from the login on), and what each mailbox past
#     the first adds;
#   - CPU time over those IDLE_SECONDS, no mail waiting, and the program's
#     CPU time of one round (what each periodic round costs).
#   mailboxes-session.sh PROGRAM RELAY SETUP MAILBOXES IDLE_SECONDS ROUNDS [DELAY_MS]
# SETUP is the benchmark's settings writer (postlark_benchsettings), which
# stores the extra mailboxes as the Mailboxes page does. With MAILBOXES 1,
# only the one-mailbox program runs (its figures alone, no verdict).
set -euo pipefail

program=$1
relay=$2
setup=$3
boxes=$4
idle_seconds=$5
rounds=$6
delay_ms=${7:-100}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/session-prelude.sh
source "$here/session-prelude.sh"
session_begin mailboxes-session postlark-boxes.XXXXXX

# A failure shows the end of every program's log too.
die() {
    echo "mailboxes-session: $*" >&2
    for log in "$work"/*/log; do
        [[ -e $log ]] || continue
        echo "--- $log" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

start_desktop

# The server: an empty mailbox per user, plain POP3 (no TLS library, the
# figures are the program's own), behind the relay.
for ((i = 1; i <= boxes; i++)); do printf 'box%d:pw-box%d\n' "$i" "$i"; done |
    "$fixture" start "$work/server" --owner $$ --users-stdin --no-ssl >"$work/server.out"
server_port=$(sed -n 's/^PORT=//p' "$work/server.out")
"$relay" --to "$server_port" --delay-ms "$delay_ms" --owner $$ >"$work/relay.log" 2>"$work/relay.err" &
pids+=($!)
poll 10 grep -q '^PORT=' "$work/relay.log" || die "the relay did not start: $(cat "$work/relay.err")"
port=$(sed -n 's/^PORT=//p' "$work/relay.log")
address="127.0.0.1:$port"

# A program of its own: home, runtime folder (the one-program-per-user lock)
# and settings with pop-ups, beeps and the question off, the login in the
# clear allowed for the relay's address, and the mailboxes box2..boxN after
# the first.
prepare() {
    local name=$1 count=$2 config
    mkdir -p "$work/$name/home" "$work/$name/run"
    chmod 700 "$work/$name/run"
    config="$work/$name/home/.config/postlark/Software"
    mkdir -p "$config"
    printf '[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"PopUp"="False"\n"Beep"="False"\n"AskMe"="False"\n"Interval"="30"\n"ClearTextAllowed 127.0.0.1:%s"="1"\n' \
        "$port" >"$config/PLK_Postlark.ini"
    chmod 600 "$config/PLK_Postlark.ini"
    if ((count > 1)); then
        for ((i = 2; i <= count; i++)); do printf '%s box%d pw-box%d\n' "$address" "$i" "$i"; done |
            HOME="$work/$name/home" QT_QPA_PLATFORM=offscreen "$setup" add-mailboxes >"$work/$name/setup.log" 2>&1 ||
            die "$name: the extra mailboxes were not stored: $(cat "$work/$name/setup.log")"
    fi
}


# The boxes of program $1 on screen: its windows titled "Postlark" that are
# not its icon in the tray.
boxes_of() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW
    for id in $(xdotool search --onlyvisible --pid "$1" --name '^Postlark$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((WIDTH > 48 || HEIGHT > 48)) && echo "$id"
    done
    return 0
}
has_box() { [[ -n "$(boxes_of "$1")" ]]; }
# Starts the program and logs in to box1 by typing into its login window.
start_logged_in() {
    local name=$1 pid window
    HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/run" "$program" >"$work/$name/log" 2>&1 &
    pid=$!
    pids+=("$pid")
    poll 20 has_box "$pid" || die "$name: no login window"
    window=$(boxes_of "$pid" | head -1)
    xdotool windowfocus --sync "$window"
    xdotool type --delay 20 -- box1
    xdotool key Tab
    xdotool type --delay 20 -- pw-box1
    xdotool key Tab
    xdotool type --delay 20 -- "$address"
    xdotool key Return
    poll 60 bash -c "! xwininfo -id $window 2>/dev/null | grep -q IsViewable" || die "$name: the login window stays"
    echo "$pid"
}

# The program's icon in the tray: a small window of process $1 in the panel.
tray_icon() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if ((WIDTH <= 48 && HEIGHT <= 48 && Y < 32)); then
            echo "$id"
            return 0
        fi
    done
    return 1
}
menu_shown() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW
    for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        ((HEIGHT > 100 && WIDTH < 400)) && return 0
    done
    return 1
}
# menu PID KEY...: the tray menu of program PID, an item picked by the keys.
menu() {
    local pid=$1 icon WIDTH HEIGHT X Y SCREEN WINDOW
    shift
    poll 10 tray_icon "$pid" >/dev/null || die "no icon of program $pid in the tray"
    icon=$(tray_icon "$pid")
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
    poll 5 menu_shown "$pid" || die "right click shows no tray menu of program $pid"
    xdotool key "$@"
}
# Closes the boxes of program $1 ("No new mails ..."), one by one.
close_boxes() {
    local id
    for _ in $(seq 1 50); do
        id=$(boxes_of "$1" | head -1)
        [[ -n $id ]] || return 0
        xdotool windowfocus --sync "$id" 2>/dev/null || true
        xdotool key Return
        poll 5 bash -c "! xwininfo -id $id 2>/dev/null | grep -q IsViewable" || true
    done
    die "program $1 keeps showing boxes"
}

closes() { grep -c '^close ' "$work/relay.log" || true; }

# round PID COUNT: one "Check Now" of program PID with COUNT mailboxes;
# prints the microseconds from the round's first connection to its last close.
round() {
    local pid=$1 count=$2 before
    before=$(wc -l <"$work/relay.log")
    menu "$pid" c
    poll 60 bash -c "(( \$(tail -n +$((before + 1)) '$work/relay.log' | grep -c '^close ') >= $count ))" ||
        die "program $pid: the round did not close $count connections within 60 s"
    # A box tells "nothing new" (or a failure) after the round.
    poll 10 has_box "$pid" || true
    close_boxes "$pid"
    tail -n +$((before + 1)) "$work/relay.log" |
        awk -v n="$count" '$1 == "open" && !first { first = $3 } $1 == "close" { last = $3; if (++c == n) exit }
            END { print last - first }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

threads() { ls "/proc/$1/task" | wc -l; }

load() { cut -d' ' -f1 /proc/loadavg; }
load_start=$(load)

names=(one)
counts=(1)
if ((boxes > 1)); then
    names+=(many)
    counts+=("$boxes")
fi
declare -A pid_of round_us
for i in "${!names[@]}"; do
    prepare "${names[$i]}" "${counts[$i]}"
    pid_of[${names[$i]}]=$(start_logged_in "${names[$i]}")
    # The login's own check settles first.
    sleep 3
    close_boxes "${pid_of[${names[$i]}]}"
    # No periodic check from here on ("&Enabled" shares its letter with
    # "&Exit": the first press only marks it): Check Now alone asks the
    # server, in the rounds, and nothing does while the programs idle.
    menu "${pid_of[${names[$i]}]}" e Return
done

# Rounds in turns, so that both programs see the same load.
declare -A cpu_before cpu_after
for i in "${!names[@]}"; do : >"$work/${names[$i]}.rounds"; done
for ((r = 0; r < rounds + 1; r++)); do
    for i in "${!names[@]}"; do
        name=${names[$i]}
        # The first round warms the server's processes.
        ((r != 1)) || cpu_before[$name]=$(cpu_ns "${pid_of[$name]}")
        us=$(round "${pid_of[$name]}" "${counts[$i]}")
        ((r == 0)) || echo "$us" >>"$work/$name.rounds"
    done
done
for i in "${!names[@]}"; do cpu_after[${names[$i]}]=$(cpu_ns "${pid_of[${names[$i]}]}"); done
for i in "${!names[@]}"; do
    name=${names[$i]}
    round_us[$name]=$(median <"$work/$name.rounds")
    all=$(sort -n "$work/$name.rounds" | awk '{ printf "%s%.0f", (NR > 1 ? ", " : ""), $1 / 1000 }')
    awk -v n="${counts[$i]}" -v us="${round_us[$name]}" -v d="$delay_ms" -v r="$rounds" -v all="$all" \
        -v cpu="$(((cpu_after[$name] - cpu_before[$name]) / rounds))" 'BEGIN {
        printf "| One round of Check Now, %d mailbox%s behind a relay holding each reply %d ms: first connection to last close, median of %d | %.0f ms (all, ms: %s); CPU time of the program %.1f ms a round | | |\n",
            n, (n == 1 ? "" : "es"), d, r, us / 1000, all, cpu / 1e6
    }'
done
if ((boxes > 1)); then
    awk -v a="${round_us[one]}" -v b="${round_us[many]}" -v n="$boxes" 'BEGIN {
        ratio = b / a
        printf "| One round of Check Now: %d mailboxes / one | %.2fx | within 2x | %s |\n", n, ratio,
            (ratio <= 2 ? "met" : sprintf("missed: %.0f%% above the goal", (ratio / 2 - 1) * 100))
    }'
fi

# Idle: nothing for IDLE_SECONDS, the periodic checks off. The relay counts
# the connections meanwhile: none is expected.
sleep 2
opens_before=$(grep -c '^open ' "$work/relay.log")
declare -A cpu0
for i in "${!names[@]}"; do
    pid=${pid_of[${names[$i]}]}
    kill -0 "$pid" || die "program ${names[$i]} ended"
    cpu0[$pid]=$(cpu_ns "$pid")
done
sleep "$idle_seconds"
opens_idle=$(($(grep -c '^open ' "$work/relay.log") - opens_before))
declare -A cpu rss
for i in "${!names[@]}"; do
    pid=${pid_of[${names[$i]}]}
    cpu[${names[$i]}]=$(($(cpu_ns "$pid") - cpu0[$pid]))
    rss[${names[$i]}]=$(rss_kib "$pid")
    awk -v n="${counts[$i]}" -v s="$idle_seconds" -v rss="${rss[${names[$i]}]}" -v cpu="${cpu[${names[$i]}]}" \
        -v t="$(threads "$pid")" 'BEGIN {
        printf "| Idle in the tray, %d mailbox%s, no mail, periodic checks off, %d s: resident memory | %.1f MiB (%d threads) | | |\n",
            n, (n == 1 ? "" : "es"), s, rss / 1024, t
        printf "| Idle in the tray, %d mailbox%s, no mail, periodic checks off, %d s: CPU time | %.3f s (%.3f s per 10 min) | | |\n",
            n, (n == 1 ? "" : "es"), s, cpu / 1e9, cpu / 1e9 * 600 / s
    }'
done
printf '| Idle: connections the relay saw during the %d s (periodic checks off) | %d | none | %s |\n' \
    "$idle_seconds" "$opens_idle" "$( ((opens_idle == 0)) && echo met || echo "missed: the checks did not stop")"
if ((boxes > 1)); then
    awk -v a="${rss[one]}" -v b="${rss[many]}" -v n="$boxes" 'BEGIN {
        per = (b - a) / 1024 / (n - 1)
        printf "| Idle resident memory per mailbox past the first (%d mailboxes against one) | %.2f MiB (%+.1f MiB in all) | at most 0.5 MiB | %s |\n",
            n, per, (b - a) / 1024, (per <= 0.5 ? "met" : sprintf("missed: %.2f MiB above", per - 0.5))
    }'
    awk -v a="${cpu[one]}" -v b="${cpu[many]}" -v n="$boxes" 'BEGIN {
        ratio = a > 0 ? b / a : 0
        printf "| Idle CPU time, %d mailboxes / one (no mail, periodic checks off) | %.2fx (%.3f s against %.3f s) | within 2x | %s |\n",
            n, ratio, b / 1e9, a / 1e9, (a <= 0 ? "no figure: no CPU time for one" : ratio <= 2 ? "met" : sprintf("missed: %.1fx", ratio))
    }'
fi
printf '| Several mailboxes: load average (1 min) of the machine at the start and at the end | %s, %s (%s cores) | | |\n' \
    "$load_start" "$(load)" "$(nproc)"
