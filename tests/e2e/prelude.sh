# shellcheck shell=bash
# The start and end that the real-window tests' outer scripts (run.sh,
# lookup.sh, mailboxes.sh) share: their arguments, the tools they need, the
# install of the build, the session in an X server of its own and the
# verdict. Sourced first; the caller's scratch folder is $work.
# shellcheck disable=SC2034,SC2154 # the variables are the caller's

# e2e_arguments NAME BUILD_DIR [ARTIFACT_DIR]: NAME (such as "e2e-lookup")
# starts every line the script prints; sets source_dir, build_dir and
# artifacts (ARTIFACT_DIR, by default BUILD_DIR/e2e-artifacts). Without a
# build folder, prints the usage and exits with status 2.
e2e_arguments() {
    e2e_name=$1
    shift
    source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    [[ $# -ge 1 ]] || {
        echo "usage: $0 BUILD_DIR [ARTIFACT_DIR]" >&2
        exit 2
    }
    build_dir=$(cd "$1" && pwd)
    artifacts=${2:-$build_dir/e2e-artifacts}
}

# e2e_need TOOL...: stops, naming the first of the tools that is missing.
e2e_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "$e2e_name: $tool is missing (scripts/ensure-packages.sh installs it)" >&2
            exit 1
        }
    done
}

# e2e_built FILE: stops unless the build holds the program FILE (one of the tests' own).
e2e_built() {
    [[ -x $1 ]] || {
        echo "$e2e_name: no $1 (build the tests)" >&2
        exit 1
    }
}

# e2e_install: installs build_dir into a temporary DESTDIR below $work, as
# the package installs it, and sets program to its postlark.
e2e_install() {
    echo "$e2e_name: installing $build_dir into a temporary DESTDIR"
    DESTDIR="$work/stage" cmake --install "$build_dir" --prefix /usr >"$work/install.log"
    program="$work/stage/usr/bin/postlark"
    [[ -x $program ]] || {
        echo "$e2e_name: the install holds no $program" >&2
        exit 1
    }
}

# e2e_session SCRIPT [NAME=VALUE...]: runs SCRIPT in an X server of its own
# (Xvfb, 1024x768, no TCP), with these variables; sets status to its exit
# status. With E2E_TRACE set, the session traces every command.
e2e_session() {
    local script=$1
    shift
    status=0
    env "$@" xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash ${E2E_TRACE:+-x} "$script" || status=$?
}

# e2e_verdict: tells whether the session passed and where its screenshots
# are, and exits with its status.
e2e_verdict() {
    if ((status == 0)); then
        echo "$e2e_name: passed; screenshots in $artifacts"
    else
        echo "$e2e_name: FAILED (status $status); screenshots in $artifacts" >&2
    fi
    exit "$status"
}
