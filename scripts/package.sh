#!/usr/bin/env bash
# Builds the Debian package postlark_<version>_<arch>.deb in build-package/
# and checks it with lintian:
#   scripts/package.sh [OUTPUT_DIR]
# The package lands in OUTPUT_DIR (default: the top of the checkout). Installs
# missing Debian packages first when run as root (names them and stops
# otherwise). The build uses Debian's hardening flags (dpkg-buildflags), in a
# build directory of its own without the tests, with CMake's default
# generator (Unix Makefiles), as debhelper and most users build; the build
# is installed once with `cmake --install` into a staging folder first.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${POSTLARK_PACKAGE_BUILD_DIR:-$source_dir/build-package}
output_dir=$(mkdir -p "${1:-$source_dir}" && cd "${1:-$source_dir}" && pwd)
jobs=${POSTLARK_JOBS:-$(nproc)}

"$source_dir/scripts/ensure-packages.sh"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=None \
    -DPOSTLARK_BUILD_TESTS=OFF -DPOSTLARK_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$jobs"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build_dir" >/dev/null
for installed in bin/postlark bin/postlark-pop3 share/man/man1/postlark.1.gz; do
    [[ -e $stage/usr/local/$installed || -e $stage/usr/$installed ]] || {
        echo "package: cmake --install left out $installed" >&2
        exit 1
    }
done

rm -f "$build_dir"/postlark_*.deb
(cd "$build_dir" && cpack -G DEB)
deb=$(find "$build_dir" -maxdepth 1 -name 'postlark_*.deb' -print -quit)
[[ -n $deb ]] || {
    echo "package: cpack made no postlark_*.deb" >&2
    exit 1
}
cp "$deb" "$output_dir/"
deb="$output_dir/$(basename "$deb")"
echo "package: $deb"

# Errors and warnings fail the build; the notes lintian prints at the info
# level are left as they are (see the README).
lintian --fail-on error,warning --info "$deb"
