#!/usr/bin/env bash
# Builds Postlark and runs all its tests:
#   scripts/test.sh [ctest options, e.g. -R pop3 or -L dovecot]
# Installs missing Debian packages first when run as root (names them and
# stops otherwise). Environment: POSTLARK_BUILD_DIR (default build/),
# POSTLARK_CMAKE_ARGS (extra configure options), POSTLARK_JOBS (default: all
# cores).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build_dir=${POSTLARK_BUILD_DIR:-$source_dir/build}
jobs=${POSTLARK_JOBS:-$(nproc)}

"$here/ensure-packages.sh"

read -r -a cmake_args <<<"${POSTLARK_CMAKE_ARGS:-}"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
