#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (scripts/clang-build.sh) and runs
# each on its seed corpus for a bounded time; fails on the first finding
# (crash, broken check, leak, hang).
#   scripts/fuzz.sh [target ...]        default: every target in fuzz/
# Environment: POSTLARK_FUZZ_SECONDS (per target, default 60),
# POSTLARK_FUZZ_BUILD_DIR (default build-fuzz/), POSTLARK_JOBS (build jobs,
# and how many targets run at a time).
# New inputs go to BUILD/corpus/<target>/, findings to BUILD/findings/<target>/;
# the committed seeds in fuzz/corpus/<target>/ are only read. A finding is
# replayed with: BUILD/fuzz/fuzz_<target> <file>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build_dir=${POSTLARK_FUZZ_BUILD_DIR:-$source_dir/build-fuzz}
seconds=${POSTLARK_FUZZ_SECONDS:-60}
jobs=${POSTLARK_JOBS:-$(nproc)}

targets=("$@")
if ((${#targets[@]} == 0)); then
    for seeds in "$source_dir"/fuzz/corpus/*/; do
        targets+=("$(basename "$seeds")")
    done
fi

"$here/clang-build.sh" "${targets[@]/#/fuzz_}"

# Leaks are findings too, except the one of the font library (fuzz/lsan.supp).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$source_dir/fuzz/lsan.supp
export QT_QPA_PLATFORM=offscreen

# Runs one target for its time; its log and status land in the build folder.
fuzz_one() {
    local target=$1
    local seeds=$source_dir/fuzz/corpus/$target
    local corpus=$build_dir/corpus/$target
    local findings=$build_dir/findings/$target
    mkdir -p "$corpus" "$findings"
    # -timeout: one input that runs longer than this is a hang, and a finding.
    # The longest input and the memory limits are built into each target
    # (fuzz/fuzzlimits.h).
    if "$build_dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" \
        >"$build_dir/fuzz_$target.log" 2>&1; then
        echo ok >"$build_dir/fuzz_$target.status"
    else
        echo failed >"$build_dir/fuzz_$target.status"
    fi
}

for target in "${targets[@]}"; do
    [[ -d $source_dir/fuzz/corpus/$target ]] || { echo "fuzz.sh: no seed corpus $source_dir/fuzz/corpus/$target" >&2; exit 2; }
done

# The targets run side by side, as many at a time as there are build jobs:
# each runs for a fixed time, so a small machine would otherwise spend
# minutes with all but one core idle.
for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    echo "==== fuzz_$target for ${seconds} s"
    rm -f "$build_dir/fuzz_$target.status"
    fuzz_one "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
    if [[ "$(cat "$build_dir/fuzz_$target.status" 2>/dev/null)" != ok ]]; then
        failed+=("$target")
        tail -n 60 "$build_dir/fuzz_$target.log"
        echo "fuzz.sh: fuzz_$target found a problem; inputs in $build_dir/findings/$target/" >&2
        continue
    fi
    echo "==== fuzz_$target"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build_dir/fuzz_$target.log" || true
done

if ((${#failed[@]} > 0)); then
    echo "fuzz.sh: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz.sh: no findings in ${targets[*]}"
