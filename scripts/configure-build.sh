# shellcheck shell=bash
# Sourced by run.sh and test.sh. They share one build directory, so they
# configure it alike here (a different option in one of them would rebuild
# everything at each switch). Installs missing Debian packages first when run
# as root (names them and stops otherwise), then configures the build.
# Sets source_dir, build_dir and jobs. Environment: POSTLARK_BUILD_DIR
# (default build/), POSTLARK_CMAKE_ARGS (extra configure options),
# POSTLARK_JOBS (default: all cores).

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${POSTLARK_BUILD_DIR:-$source_dir/build}
# shellcheck disable=SC2034 # used by the scripts that source this one
jobs=${POSTLARK_JOBS:-$(nproc)}

# run.sh asks only for what building and running need (ensure_packages=--run).
"$source_dir/scripts/ensure-packages.sh" ${ensure_packages:-}

read -r -a cmake_args <<<"${POSTLARK_CMAKE_ARGS:-}"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}"
