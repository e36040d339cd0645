#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a private MariaDB server
# (its own data folder, socket and port under a temporary folder; stopped on
# exit, also on failure) and a private three-node MariaDB Galera cluster (the
# same, on loopback ports of its own; scripts/testcluster.sh), and runs every
# test, GUI tests on the offscreen platform. Arguments go to ctest (for
# example -R tst_schema). Either server failing to start fails the run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all

source "$(dirname "${BASH_SOURCE[0]}")/testserver.sh"
export QT_QPA_PLATFORM=offscreen
echo "MariaDB test server on 127.0.0.1:$port"
source "$(dirname "${BASH_SOURCE[0]}")/testcluster.sh"
echo "MariaDB test cluster on $JADMIN_TEST_CLUSTER_NODES"

cd "$JADMIN_BUILD"
ctest --output-on-failure -j2 "$@"
