#!/usr/bin/env bash
# Installs what is missing, builds everything, starts a private MariaDB server
# (its own data folder, socket and port under a temporary folder; stopped on
# exit, also on failure) and a private three-node MariaDB Galera cluster (the
# same, on loopback ports of its own; scripts/testcluster.sh), and runs every
# test, GUI tests on the offscreen platform. Arguments go to ctest (for
# example -R tst_schema). Either server failing to start fails the run.
#
# scripts/test.sh --sanitize [ctest arguments] runs the same tests in a tree of
# its own (build-asan, or JADMIN_BUILD_DIR) built with the address and
# undefined-behaviour sanitizers. Every address-sanitizer report, also one from
# a program a test starts (jadmin-cli), is written under
# BUILD/sanitizer-reports; the run fails when any is there and prints them. An
# undefined-behaviour report stops the program at once and shows in the test's
# output (this runtime writes it to stderr only). Much slower than the plain
# run, so not the default.
set -euo pipefail
sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
    sanitize=1
    shift
    JADMIN_BUILD_DIR=${JADMIN_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-asan}
    export JADMIN_BUILD_DIR
    # -O1 and line tables only: the sanitizers' checks and readable stacks at
    # a fraction of the compile time of -O2 -g.
    # shellcheck disable=SC2034 # read by build_all (common.sh)
    JADMIN_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DJADMIN_SANITIZE=ON -DJADMIN_BUILD_BENCH=OFF
                       "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
fi
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
if [ $sanitize -eq 1 ] && [ -f "$JADMIN_BUILD/CMakeCache.txt" ] \
    && ! grep -q '^JADMIN_SANITIZE:BOOL=ON$' "$JADMIN_BUILD/CMakeCache.txt"; then
    echo "$JADMIN_BUILD is not a sanitizer build (JADMIN_SANITIZE is off there)" >&2
    exit 1
fi
build_all

if [ $sanitize -eq 1 ]; then
    reports="$JADMIN_BUILD/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    # Leak checking is off: Qt's own allocations still held at exit are not
    # ours. Any other report ends the program.
    export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan:log_exe_name=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$JADMIN_ROOT/scripts/ubsan.supp"
fi

source "$(dirname "${BASH_SOURCE[0]}")/testserver.sh"
export QT_QPA_PLATFORM=offscreen
echo "MariaDB test server on 127.0.0.1:$port"
source "$(dirname "${BASH_SOURCE[0]}")/testcluster.sh"
echo "MariaDB test cluster on $JADMIN_TEST_CLUSTER_NODES"

cd "$JADMIN_BUILD"
if [ $sanitize -eq 0 ]; then
    ctest --output-on-failure -j2 "$@"
    exit
fi
status=0
ctest --output-on-failure -j2 "$@" || status=$?
if compgen -G "$reports/*" >/dev/null; then
    for f in "$reports"/*; do
        echo "== sanitizer report $f"
        cat "$f"
    done
    echo "Sanitizer reports were written (above, and in $reports)" >&2
    [ $status -ne 0 ] || status=1
fi
exit $status
