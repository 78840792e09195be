#!/usr/bin/env bash
# The program itself in a real tray (run inside an X server, e.g. xvfb-run,
# by scripts/bench.sh): start-up time to the login window, and resident
# memory, CPU time and wake-ups while it idles in the tray, with no mail and
# with one mail waiting (the icon blinks). Prints Markdown table rows.
# A bare Qt tray program (FLOOR, bench/trayfloor.cpp) idles beside it, idle
# and blinking, and once after showing a small window, for the floor of those
# figures. With MAILS (a comma-separated
# list of counts), a copy of the program per count idles with that many mails
# waiting, for the memory that waiting mails cost.
# With POSTLARK_BENCH_LIBRARIES=FILE, the libraries only the program maps go
# into FILE with their resident KiB. With POSTLARK_BENCH_SMAPS=FOLDER, the
# idle program's and the floors' /proc/PID/smaps go into FOLDER (idle.smaps,
# floor.smaps, floor-window.smaps) at the end of the idle period, for a
# breakdown by mapping.
#   tray-session.sh PROGRAM IDLE_SECONDS STARTS FLOOR [MAILS]
set -euo pipefail

program=$1
idle_seconds=$2
starts=$3
floor=$4
IFS=, read -r -a many <<<"${5:-}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/session-prelude.sh
source "$here/session-prelude.sh"
session_begin tray-session postlark-bench.XXXXXX

login_window() { xdotool search --onlyvisible --name '^Postlark$' 2>/dev/null | head -1; }
has_login_window() { [[ -n "$(login_window)" ]]; }
now_ns() { date +%s%N; }

start_desktop

# A program of its own: home, runtime folder (the one-program-per-user lock)
# and settings with pop-ups, beeps and the question off.
prepare_home() {
    local name=$1
    mkdir -p "$work/$name/home" "$work/$name/run"
    chmod 700 "$work/$name/run"
}
run_program() {
    local name=$1
    HOME="$work/$name/home" XDG_RUNTIME_DIR="$work/$name/run" "$program" >"$work/$name/log" 2>&1 &
    pids+=($!)
    echo $!
}

# Start-up to the login window on screen, with nothing stored.
samples=()
for ((i = 0; i < starts; i++)); do
    prepare_home "start$i"
    t0=$(now_ns)
    pid=$(run_program "start$i")
    until has_login_window; do
        kill -0 "$pid" 2>/dev/null || die "the program ended before its login window showed"
        (($(now_ns) - t0 < 20000000000)) || die "no login window within 20 s"
    done
    samples+=($((($(now_ns) - t0) / 1000)))
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    poll 10 bash -c '! xdotool search --onlyvisible --name "^Postlark$" >/dev/null' || die "the login window stays"
done
sorted=$(printf '%s\n' "${samples[@]}" | sort -n)
median=$(sed -n "$(((starts + 1) / 2))p" <<<"$sorted")
worst=$(tail -1 <<<"$sorted")
awk -v n="$starts" -v m="$median" -v w="$worst" \
    'BEGIN { printf "| Start-up to the login window on screen (Xvfb, %d starts) | median %.1f ms, slowest %.1f ms | | |\n", n, m / 1000, w / 1000 }'

# The server: one empty mailbox, one with a mail waiting; plain POP3, so that
# no TLS library is loaded (the figures are the program's own).
{
    printf 'idle:pw-idle\nblink:pw-blink\n'
    for count in "${many[@]}"; do printf 'many%s:pw-many%s\n' "$count" "$count"; done
} | "$fixture" start "$work/server" --owner $$ --users-stdin --no-ssl >"$work/server.out"
port=$(sed -n 's/^PORT=//p' "$work/server.out")
printf 'From: Ann <ann@example.org>\nSubject: Waiting\n\nHello.\n' >"$work/mail"
"$fixture" deliver "$work/server" blink "$work/mail" >/dev/null

# COUNT mails written straight into USER's Maildir, named in the order of
# their numbers, and numbered by one look of the server.
fill() {
    local user=$1 count=$2 maildir
    maildir=$(sed -n "s/^MAILDIR_$user=//p" "$work/server/fixture.env")
    [[ -n $maildir ]] || die "no Maildir for $user"
    awk -v n="$count" -v dir="$maildir/new" -v stamp="$(date +%s)" 'BEGIN {
        for (i = 1; i <= n; i++) {
            name = sprintf("%s/%s.M%06dP1.postlark-bench", dir, stamp, i)
            printf "From: Sender %d <sender%d@example.org>\nTo: Bench <bench@localhost>\nSubject: Waiting mail number %d\nMessage-ID: <%d@bench.localhost>\n\nA short body of a mail.\n", i, i, i, i > name
            close(name)
        }
    }'
    find "$maildir/new" -type f -exec chmod 644 {} +
    "$fixture" sync "$work/server" "$user"
}
for count in "${many[@]}"; do fill "many$count" "$count"; done

log_in() {
    local name=$1 user=$2 password=$3 pid window
    prepare_home "$name"
    mkdir -p "$work/$name/home/.config/postlark/Software"
    # The user has allowed the login in the clear to this server.
    printf '[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"PopUp"="False"\n"Beep"="False"\n"AskMe"="False"\n"ClearTextAllowed 127.0.0.1:%s"="1"\n' \
        "$port" >"$work/$name/home/.config/postlark/Software/PLK_Postlark.ini"
    chmod 600 "$work/$name/home/.config/postlark/Software/PLK_Postlark.ini"
    pid=$(run_program "$name")
    poll 20 has_login_window || die "$name: no login window"
    window=$(login_window)
    xdotool windowfocus --sync "$window"
    xdotool type --delay 20 -- "$user"
    xdotool key Tab
    xdotool type --delay 20 -- "$password"
    xdotool key Tab
    xdotool type --delay 20 -- "127.0.0.1:$port"
    xdotool key Return
    # The first check's pass over every waiting mail runs before the window goes.
    poll 300 bash -c "! xwininfo -id $window 2>/dev/null | grep -q IsViewable" || die "$name: the login window stays"
    echo "$pid"
}

# Context switches of all its threads: each voluntary one is a wake-up.
switches() {
    local total=0 task
    for task in /proc/$1/task/*/status; do
        total=$((total + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task")))
    done
    echo "$total"
}

idle_pid=$(log_in idle idle pw-idle)
blink_pid=$(log_in blink blink pw-blink)
many_pids=()
for count in "${many[@]}"; do many_pids+=("$(log_in "many$count" "many$count" "pw-many$count")"); done
"$floor" >/dev/null 2>&1 &
floor_idle_pid=$!
pids+=($!)
"$floor" --blink >/dev/null 2>&1 &
floor_blink_pid=$!
pids+=($!)
"$floor" --window >/dev/null 2>&1 &
floor_window_pid=$!
pids+=($!)
# Settled: the first check is over and the window is gone.
sleep 5
all=("$idle_pid" "$blink_pid" "${many_pids[@]}" "$floor_idle_pid" "$floor_blink_pid" "$floor_window_pid")
declare -A cpu0 sw0
for pid in "${all[@]}"; do
    kill -0 "$pid" || die "a program ended during its start"
    cpu0[$pid]=$(cpu_ns "$pid")
    sw0[$pid]=$(switches "$pid")
done
sleep "$idle_seconds"

# Rows of one program; a floor program gets no goal.
report() {
    local what=$1 pid=$2 cpu=$3 wakeups=$4 judged=$5
    awk -v what="$what" -v s="$idle_seconds" -v rss="$(rss_kib "$pid")" -v cpu="$cpu" -v w="$wakeups" \
        -v judged="$judged" 'BEGIN {
        mib = rss / 1024; per10 = cpu / 1e9 * 600 / s
        printf "| Idle in the tray, %s, %d s: resident memory | %.1f MiB | %s | %s |\n", what, s, mib,
            judged ? "under 30 MiB" : "", !judged ? "" : mib < 30 ? "met" : sprintf("missed: %.1f MiB above", mib - 30)
        printf "| Idle in the tray, %s, %d s: CPU time | %.3f s (%.3f s per 10 min) | %s | %s |\n",
            what, s, cpu / 1e9, per10, judged ? "under 0.1 s per 10 min" : "",
            !judged ? "" : per10 < 0.1 ? "met" : sprintf("missed: %.1fx the goal", per10 / 0.1)
        printf "| Idle in the tray, %s, %d s: wake-ups (voluntary context switches, all threads) | %d (%.2f per second) | | |\n",
            what, s, w, w / s
    }'
}
measured() {
    local what=$1 pid=$2 judged=$3
    report "$what" "$pid" $(($(cpu_ns "$pid") - cpu0[$pid])) $(($(switches "$pid") - sw0[$pid])) "$judged"
}
measured "no mail" "$idle_pid" 1
measured "one mail waiting (blinking)" "$blink_pid" 1
# Resident KiB of each shared library a process maps, one "KIB PATH" a line.
library_rss() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { path = ($6 ~ /\.so/) ? $6 : "" }
        /^Rss:/ && path != "" { kib[path] += $2 }
        END { for (p in kib) print kib[p], p }' "/proc/$1/smaps" | sort -k2
}
if [[ -n ${POSTLARK_BENCH_SMAPS:-} ]]; then
    mkdir -p "$POSTLARK_BENCH_SMAPS"
    cp "/proc/$idle_pid/smaps" "$POSTLARK_BENCH_SMAPS/idle.smaps"
    cp "/proc/$floor_idle_pid/smaps" "$POSTLARK_BENCH_SMAPS/floor.smaps"
    cp "/proc/$floor_window_pid/smaps" "$POSTLARK_BENCH_SMAPS/floor-window.smaps"
fi
library_rss "$idle_pid" >"$work/idle.libs"
library_rss "$floor_idle_pid" >"$work/floor.libs"
awk 'NR == FNR { floor[$2] = 1; next } !($2 in floor) { n++; kib += $1; names = names sep $2; sep = " " }
    END { printf "| Idle in the tray, no mail: shared libraries the program maps and the bare tray program does not | %d, %.1f MiB resident | | |\n", n, kib / 1024 }' \
    "$work/floor.libs" "$work/idle.libs"
if [[ -n ${POSTLARK_BENCH_LIBRARIES:-} ]]; then
    awk 'NR == FNR { floor[$2] = 1; next } !($2 in floor)' "$work/floor.libs" "$work/idle.libs" |
        sort -rn >"$POSTLARK_BENCH_LIBRARIES"
fi
idle_rss=$(rss_kib "$idle_pid")
for i in "${!many[@]}"; do
    pid=${many_pids[$i]}
    awk -v n="${many[$i]}" -v s="$idle_seconds" -v rss="$(rss_kib "$pid")" -v base="$idle_rss" 'BEGIN {
        growth = (rss - base) / 1024
        # The first check lists at most 20000 mails; the next checks list the rest.
        listed = n < 20000 ? n : 20000
        printf "| Idle in the tray, %d mails waiting (%d listed by the first check), %d s: resident memory | %.1f MiB (%+.1f MiB over no mail, %.2f KiB a listed mail) | at most +8 MiB over no mail | %s |\n",
            n, listed, s, rss / 1024, growth, (rss - base) / listed, growth <= 8 ? "met" : sprintf("missed: %.1f MiB above", growth - 8)
    }'
done
measured "floor: a bare Qt tray program" "$floor_idle_pid" 0
measured "floor: a bare Qt tray program blinking every 750 ms" "$floor_blink_pid" 0
measured "floor: a bare Qt tray program that showed a small window with fields once" "$floor_window_pid" 0
