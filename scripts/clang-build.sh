#!/usr/bin/env bash
# Builds the tree with clang, warnings as errors as with GCC, in the one
# build folder that scripts/fuzz.sh uses too: the program's code (src/) and
# the libFuzzer targets instrumented for fuzzing (libFuzzer's coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer), its tools, tests and
# benchmarks plain and unoptimised, only to see that clang takes them. CI
# builds everything here, so that code only GCC accepts fails there.
#   scripts/clang-build.sh [target ...]      default: every target
# Environment: POSTLARK_FUZZ_BUILD_DIR (default build-fuzz/), POSTLARK_JOBS
# (build jobs, default: all cores), POSTLARK_CMAKE_ARGS (extra configure
# options, such as a compiler launcher).
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${POSTLARK_FUZZ_BUILD_DIR:-$source_dir/build-fuzz}
jobs=${POSTLARK_JOBS:-$(nproc)}
read -r -a cmake_args <<<"${POSTLARK_CMAKE_ARGS:-}"

# Line tables are all the debug information a finding's stack needs, and
# cost a fraction of full debug information to compile.
CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" -DPOSTLARK_FUZZ=ON "${cmake_args[@]}"
targets=()
(($# == 0)) || targets=(--target "$@")
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
