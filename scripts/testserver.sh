# Starts a private MariaDB server for tests and benchmarks: its own data folder,
# socket and port under a temporary folder, stopped (and removed) on exit, also
# on failure. Exports JADMIN_TEST_MARIADB (a connection string for a user who
# may create databases) and JADMIN_TEST_MARIADB_CLIENT (the command-line client,
# connected as the server's root over the socket). Fails when the server does
# not start. The server's buffer pool is 64 MB (the tests run several programs
# at once), or JADMIN_TEST_BUFFER_POOL when that is set.
# shellcheck shell=bash

work=$(mktemp -d /tmp/jadmin-test.XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill "$server_pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A free port on the loopback address, below the range the system hands out to
# outgoing connections (32768 on) and above the test cluster's (10000-29999).
port=""
for _ in $(seq 1 50); do
    candidate=$((30000 + RANDOM % 2768))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port for the test server" >&2; exit 1; }

sock="$work/mysqld.sock"
userflag=()
[ "$(id -u)" -eq 0 ] && userflag=(--user=root)
mariadb-install-db --no-defaults "${userflag[@]}" --datadir="$work/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; echo "MariaDB data folder could not be created" >&2; exit 1; }
mariadbd --no-defaults "${userflag[@]}" --datadir="$work/data" --socket="$sock" \
    --port="$port" --bind-address=127.0.0.1 --pid-file="$work/mysqld.pid" \
    --lower-case-table-names=1 --skip-log-bin \
    --innodb-buffer-pool-size="${JADMIN_TEST_BUFFER_POOL:-64M}" \
    --log-error="$work/server.log" &
server_pid=$!
for _ in $(seq 1 150); do
    mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
done
if ! mariadb-admin --no-defaults --socket="$sock" -uroot ping >/dev/null 2>&1; then
    cat "$work/server.log" >&2 || true
    echo "The MariaDB test server did not start" >&2
    exit 1
fi
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
mariadb --no-defaults --socket="$sock" -uroot <<SQL
CREATE USER 'jadmin'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'jadmin'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'jadmin'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'jadmin'@'localhost';
SQL
export JADMIN_TEST_MARIADB="driver=mariadb;host=127.0.0.1;port=$port;user=jadmin;password=$password"
export JADMIN_TEST_MARIADB_CLIENT="mariadb --no-defaults --socket=$sock -uroot"
