#!/usr/bin/env bash
# Builds Postlark in Release and prints its benchmark table (Markdown), with
# the machine it ran on:  scripts/bench.sh > bench/RESULTS.md
# Environment:
#   POSTLARK_BENCH_IDLE_SECONDS  how long the program idles in the tray (600)
#   POSTLARK_BENCH_STARTS        start-ups timed (20)
#   POSTLARK_BENCH_TRAY_MAILS    mail counts waiting in the tray (10000,100000)
#   POSTLARK_BENCH_ARGS          options for postlark_bench (see bench/bench_main.cpp)
#   POSTLARK_BENCH_MAILBOXES     mailboxes of the several-mailboxes session (20)
#   POSTLARK_BENCH_ROUNDS        its rounds of Check Now (10)
#   POSTLARK_BENCH_PARTS         which parts run: bench (postlark_bench), tray
#                                (bench/tray-session.sh), mailboxes
#                                (bench/mailboxes-session.sh); all by default
#   POSTLARK_BENCH_BUILD_DIR     build directory (build-bench/)
#   POSTLARK_JOBS                build jobs (all cores)
# Needs the Debian packages of scripts/packages.txt (Dovecot, Xvfb, trayer,
# xdotool). Nothing here is a test: the figures depend on the machine.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build_dir=${POSTLARK_BENCH_BUILD_DIR:-$source_dir/build-bench}
idle_seconds=${POSTLARK_BENCH_IDLE_SECONDS:-600}
starts=${POSTLARK_BENCH_STARTS:-20}
tray_mails=${POSTLARK_BENCH_TRAY_MAILS-10000,100000}
jobs=${POSTLARK_JOBS:-$(nproc)}
read -r -a bench_args <<<"${POSTLARK_BENCH_ARGS:-}"
mailboxes=${POSTLARK_BENCH_MAILBOXES:-20}
rounds=${POSTLARK_BENCH_ROUNDS:-10}
parts=" ${POSTLARK_BENCH_PARTS:-bench tray mailboxes} "
parts=${parts//,/ }

"$here/ensure-packages.sh" >&2
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build_dir" -j "$jobs" --target postlark postlark_bench postlark_trayfloor \
    postlark_delayrelay postlark_benchsettings >&2

memory_gib=$(awk '/^MemTotal/ {printf "%.1f", $2 / 1024 / 1024}' /proc/meminfo)
cat <<EOF_HEADER
# Postlark benchmark results

Measured $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench.sh\` (Release build,
commit $(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)).

Machine: $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) cores,
${memory_gib} GiB RAM, Linux $(uname -r), Debian $(cat /etc/debian_version).
Idle figures: ${idle_seconds} s in the tray under Xvfb with trayer.

| Measurement | Figure | Goal | Verdict |
|---|---|---|---|
EOF_HEADER

if [[ $parts == *" bench "* ]]; then
    "$build_dir/bench/postlark_bench" "${bench_args[@]}"
fi
if [[ $parts == *" tray "* ]]; then
    xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" \
        bash "$source_dir/bench/tray-session.sh" "$build_dir/src/postlark" "$idle_seconds" "$starts" \
        "$build_dir/bench/postlark_trayfloor" "$tray_mails"
fi
if [[ $parts == *" mailboxes "* ]]; then
    xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" \
        bash "$source_dir/bench/mailboxes-session.sh" "$build_dir/src/postlark" \
        "$build_dir/bench/postlark_delayrelay" "$build_dir/bench/postlark_benchsettings" \
        "$mailboxes" "$idle_seconds" "$rounds"
fi
