# Starts a private three-node MariaDB Galera cluster for tests and benchmarks,
# on loopback ports of its own, in a temporary folder; stopped (and removed) on
# exit, also on failure. Source it after testserver.sh (it chains that
# script's exit trap). Exports:
# - JADMIN_TEST_CLUSTER: a connection string naming the three nodes
#   ("host=127.0.0.1:P1,127.0.0.1:P2,127.0.0.1:P3") for a user who may create
#   databases;
# - JADMIN_TEST_CLUSTER_NODES: the three "host:port" texts, blank-separated;
# - JADMIN_TEST_CLUSTER_PIDS: the three server process ids, blank-separated,
#   in the same order (the failover tests stop one of them);
# - JADMIN_TEST_CLUSTER_CLIENT: the command-line client of the first node.
# Fails when the cluster does not form.
# shellcheck shell=bash

cluster_work=$(mktemp -d /tmp/jadmin-cluster.XXXXXX)
cluster_pids=()
# Stops the nodes this script started (by pid) and empties their folders.
cluster_cleanup_nodes() {
    local pid
    for pid in "${cluster_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${cluster_pids[@]}"; do
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        kill -9 "$pid" 2>/dev/null || true
    done
    cluster_pids=()
    rm -rf "$cluster_work"/node*
}
cluster_cleanup() {
    cluster_cleanup_nodes
    rm -rf "$cluster_work"
}
# Both the single server's clean-up (testserver.sh) and ours run on exit.
trap 'cluster_cleanup; cleanup' EXIT

cluster_ports=()
cluster_port_free() {
    local p=$1 q
    for q in "${cluster_ports[@]}"; do [ "$q" = "$p" ] && return 1; done
    [ "${port:-}" = "$p" ] && return 1
    ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null
}
# Four ports a node: client, group communication, incremental and full state
# transfer; below the range the system hands out to outgoing connections
# (32768 on), so none is taken between the choice and the start.
pick_cluster_ports() {
    cluster_ports=()
    local found candidate
    for _ in $(seq 1 12); do
        found=""
        for _ in $(seq 1 50); do
            candidate=$((10000 + RANDOM % 20000))
            if cluster_port_free "$candidate"; then found=$candidate; break; fi
        done
        [ -n "$found" ] || { echo "no free port for the test cluster" >&2; exit 1; }
        cluster_ports+=("$found")
    done
    gcomm=""
    for i in 0 1 2; do
        gcomm+="${gcomm:+,}127.0.0.1:${cluster_ports[$((i * 4 + 1))]}"
    done
}

provider=/usr/lib/galera/libgalera_smm.so
[ -f "$provider" ] || { echo "The Galera provider ($provider) is not installed" >&2; exit 1; }

# The servers run as an unprivileged user when the script runs as root, so the
# state-transfer daemon (rsync, which gives up root) can read and write the
# data folders.
node_user=()
if [ "$(id -u)" -eq 0 ]; then
    node_user=(--user=nobody)
    chmod 711 "$cluster_work"
fi

start_node() {
    local i=$1 extra=("${@:2}")
    local dir="$cluster_work/node$i"
    local client=${cluster_ports[$((i * 4))]} group=${cluster_ports[$((i * 4 + 1))]}
    local ist=${cluster_ports[$((i * 4 + 2))]} sst=${cluster_ports[$((i * 4 + 3))]}
    mariadbd --no-defaults "${node_user[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
        --port="$client" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" \
        --log-error="$dir/server.log" --tmpdir="$dir" \
        --lower-case-table-names=1 --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
        --binlog-format=ROW --innodb-autoinc-lock-mode=2 --default-storage-engine=InnoDB \
        --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=jadmin-test \
        --wsrep-cluster-address="gcomm://$gcomm" --wsrep-node-name="node$i" \
        --wsrep-node-address="127.0.0.1:$group" --wsrep-sst-method=rsync \
        --wsrep-sst-receive-address="127.0.0.1:$sst" \
        --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$group;ist.recv_addr=127.0.0.1:$ist;gcache.size=16M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.keepalive_period=PT0.5S;evs.inactive_check_period=PT0.5S;evs.install_timeout=PT6S" \
        "${extra[@]}" 2>>"$dir/server.log" &
    cluster_pids+=($!)
    # Ended by pid at exit (or by a test): no job notice from the shell.
    disown "$!"
}

node_synced() {
    local i=$1
    mariadb --no-defaults --socket="$cluster_work/node$i/mysqld.sock" -uroot -N -B \
        -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | grep -q Synced
}

wait_synced() {
    local i=$1
    for _ in $(seq 1 300); do
        node_synced "$i" && return 0
        kill -0 "${cluster_pids[$i]}" 2>/dev/null || break
        sleep 0.2
    done
    return 1
}

# One try at forming the cluster on fresh ports and data folders.
start_cluster() {
    local i
    cluster_cleanup_nodes
    pick_cluster_ports
    for i in 0 1 2; do
        mkdir -p "$cluster_work/node$i/data"
    done
    mariadb-install-db --no-defaults --user=root --datadir="$cluster_work/node0/data" \
        --auth-root-authentication-method=socket --skip-test-db >"$cluster_work/install.log" 2>&1 \
        || { cat "$cluster_work/install.log" >&2; echo "Cluster data folder could not be created" >&2; exit 1; }
    [ ${#node_user[@]} -gt 0 ] && chown -R nobody:nogroup "$cluster_work"/node*
    start_node 0 --wsrep-new-cluster
    wait_synced 0 || { failed_node=0; return 1; }
    cluster_password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    mariadb --no-defaults --socket="$cluster_work/node0/mysqld.sock" -uroot <<SQL
CREATE USER 'jadmin'@'127.0.0.1' IDENTIFIED BY '$cluster_password';
CREATE USER 'jadmin'@'localhost' IDENTIFIED BY '$cluster_password';
GRANT ALL PRIVILEGES ON *.* TO 'jadmin'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'jadmin'@'localhost';
SQL
    # Both join at once; the donor serves them one after the other.
    start_node 1
    start_node 2
    wait_synced 1 || { failed_node=1; return 1; }
    wait_synced 2 || { failed_node=2; return 1; }
}

# A second try when the first fails (a port taken by another program at the
# moment the node started, say); then the run fails with the servers' logs.
failed_node=""
if ! start_cluster; then
    echo "The MariaDB test cluster did not start at the first try (node$failed_node); trying again" >&2
    if ! start_cluster; then
        for j in 0 1 2; do
            echo "--- node$j" >&2
            tail -n 40 "$cluster_work/node$j/server.log" >&2 2>/dev/null || true
        done
        echo "The MariaDB test cluster did not start (node$failed_node is not synced)" >&2
        exit 1
    fi
fi

cluster_nodes=""
for i in 0 1 2; do
    cluster_nodes+="${cluster_nodes:+ }127.0.0.1:${cluster_ports[$((i * 4))]}"
done
export JADMIN_TEST_CLUSTER="driver=mariadb;host=${cluster_nodes// /,};user=jadmin;password=$cluster_password"
export JADMIN_TEST_CLUSTER_NODES="$cluster_nodes"
export JADMIN_TEST_CLUSTER_PIDS="${cluster_pids[*]}"
export JADMIN_TEST_CLUSTER_CLIENT="mariadb --no-defaults --socket=$cluster_work/node0/mysqld.sock -uroot"
