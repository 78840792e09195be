#!/usr/bin/env bash
# Installs the Debian packages that are missing:
#   scripts/ensure-packages.sh          those of scripts/packages-run.txt and
#                                       scripts/packages.txt (build, run, test)
#   scripts/ensure-packages.sh --run    those of scripts/packages-run.txt alone
#                                       (build and run)
# As root it installs them with apt-get; as another user it names them and
# fails. Installing Dovecot or Mailutils' pop3d never starts or enables the
# system's own server: Postlark's tests and demo run private servers on
# loopback.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lists=("$here/packages-run.txt" "$here/packages.txt")
if [[ ${1:-} == --run ]]; then
    lists=("$here/packages-run.txt")
fi

wanted_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "${lists[@]}" | grep -v '^$'
}

missing_packages() {
    local package
    while IFS= read -r package; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
            echo "$package"
    done < <(wanted_packages)
}

# A system Dovecot that our install started (a machine without the
# policy-rc.d guard, or with systemd's socket activation) is stopped and
# disabled again; one that was there before is left alone.
stop_system_dovecot() {
    if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
        systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
    fi
    local pidfile=/run/dovecot/master.pid pid
    if [[ -r $pidfile ]]; then
        pid=$(<"$pidfile")
        if [[ $pid =~ ^[0-9]+$ ]] && [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == /usr/sbin/dovecot ]]; then
            echo "ensure-packages: stopping the system's Dovecot ($pid)"
            kill "$pid" || true
        fi
    fi
}

# The same for Mailutils' pop3d, whose package enables its unit even where
# systemd does not run (a later boot would start it): the unit is disabled.
stop_system_pop3d() {
    if command -v systemctl >/dev/null && [[ -d /run/systemd/system ]]; then
        systemctl disable --now mailutils-pop3d.service >/dev/null 2>&1 || true
    fi
    rm -f /etc/systemd/system/multi-user.target.wants/mailutils-pop3d.service
}

guard=/usr/sbin/policy-rc.d
guard_is_ours=no

remove_guard() {
    if [[ $guard_is_ours == yes ]]; then
        rm -f "$guard"
        guard_is_ours=no
    fi
}

main() {
    command -v dpkg-query >/dev/null || {
        echo "ensure-packages: this machine has no dpkg; install the packages of ${lists[*]} by hand" >&2
        exit 1
    }
    local missing
    mapfile -t missing < <(missing_packages)
    ((${#missing[@]} > 0)) || return 0

    if ((EUID != 0)); then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root with:" >&2
        echo "  sudo $here/ensure-packages.sh${1:+ $1}" >&2
        echo "(apt-get, with the system's own Dovecot kept from starting), or run this" >&2
        echo "command as root, which installs them." >&2
        exit 1
    fi

    local had_dovecot=yes had_pop3d=yes
    [[ -x /usr/sbin/dovecot ]] || had_dovecot=no
    [[ -x /usr/sbin/pop3d ]] || had_pop3d=no

    # Keeps package scripts from starting services during the install; an
    # interrupted install removes it too.
    if [[ ! -e $guard ]]; then
        trap remove_guard EXIT
        printf '#!/bin/sh\nexit 101\n' >"$guard"
        chmod 755 "$guard"
        guard_is_ours=yes
    fi

    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"

    remove_guard
    [[ $had_dovecot == yes ]] || stop_system_dovecot
    [[ $had_pop3d == yes ]] || stop_system_pop3d
}

main "$@"
