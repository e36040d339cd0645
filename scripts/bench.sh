#!/usr/bin/env bash
# Builds the benchmarks, starts a private MariaDB server (and the test cluster
# when bench_cluster runs) and runs every benchmark program (or those named:
# scripts/bench.sh bench_tree). Benchmarks print their figures and ratios;
# they never fail the build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
# A buffer pool that holds the largest benchmark database (bench_scale at a
# million records), as a production server's would: with the tests' 64 MB the
# server reads its pages back from disk and the growth measured is the pool's.
export JADMIN_TEST_BUFFER_POOL="${JADMIN_TEST_BUFFER_POOL:-1G}"
source "$(dirname "${BASH_SOURCE[0]}")/testserver.sh"
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for b in "$JADMIN_BUILD"/bench/bench_*; do
        [ -x "$b" ] && [ -f "$b" ] && names+=("$(basename "$b")")
    done
fi
# The three-node cluster only when a benchmark uses it: its nodes keep
# working in the background and would take CPU from the other figures.
for n in "${names[@]}"; do
    if [ "$n" = bench_cluster ]; then
        source "$(dirname "${BASH_SOURCE[0]}")/testcluster.sh"
        break
    fi
done
for n in "${names[@]}"; do
    echo "== $n"
    "$JADMIN_BUILD/bench/$n" || echo "$n exited with $?"
done
