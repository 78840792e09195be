# The pieces the test mail servers' fixtures share (dovecot-fixture.sh,
# mailutils-fixture.sh): a port, a process that is alive and serves the
# fixture's configuration, a listener it owns, a greeting, certificates.
# Sourced, not run. The listener and the greeting are looked for on
# $ADDRESS, 127.0.0.1 unless the fixture set it.

# A port outside Linux's ephemeral range (32768-60999), so that it does not
# collide with the source ports of outgoing connections.
random_port() {
    echo $((20000 + (RANDOM * 32768 + RANDOM) % 12000))
}

# True while process $1 exists and has not exited (a zombie has: an exited
# server whose parent has not reaped it yet).
alive() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

# True while process $1 is the server of config $2: alive, and not another
# program that was given the same PID later.
serves() {
    alive "$1" || return 1
    tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"
}

# True when process $1 holds the socket that listens on $ADDRESS:$2, so that
# a server of another test that happens to hold the port is never taken for
# this one.
owns_listener() {
    local hex inode a b c d
    IFS=. read -r a b c d <<<"${ADDRESS:-127.0.0.1}"
    hex=$(printf '%02X%02X%02X%02X:%04X' "$d" "$c" "$b" "$a" "$2")
    # /proc/net/tcp: "sl local_address rem_address st ... inode"; st 0A is LISTEN.
    inode=$(awk -v want="$hex" '$2 == want && $4 == "0A" { print $10; exit }' /proc/net/tcp)
    [[ -n $inode ]] || return 1
    find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q .
}

# True once the server on port $1 sends its greeting.
greets() {
    local line=""
    { exec 3<>"/dev/tcp/${ADDRESS:-127.0.0.1}/$1"; } 2>/dev/null || return 1
    IFS= read -r -t 2 line <&3 || true
    exec 3<&- 3>&-
    [[ $line == "+OK"* ]]
}

# A throw-away authority and a server certificate for localhost in $1
# (ca.pem, server.pem, server.key): $2 names the authority, $3 lists the
# server's subjectAltName entries. The authority's key is not kept.
make_certificates() {
    local dir=$1 authority=$2 names=$3
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$authority" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
    printf '%s\n' "subjectAltName=$names" \
        "basicConstraints=CA:FALSE" "extendedKeyUsage=serverAuth" >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
    rm -f "$dir/server.csr" "$dir/server.ext" "$dir/ca.key" "$dir/ca.srl"
    chmod 600 "$dir/server.key"
}
