#!/usr/bin/env bash
# Builds Postlark and starts it:  scripts/run.sh
# Installs missing Debian packages first when run as root (names them and
# stops otherwise). Environment: POSTLARK_BUILD_DIR (default build/),
# POSTLARK_JOBS (default: all cores).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build_dir=${POSTLARK_BUILD_DIR:-$source_dir/build}
jobs=${POSTLARK_JOBS:-$(nproc)}

"$here/ensure-packages.sh"

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j "$jobs" --target postlark
exec "$build_dir/src/postlark"
