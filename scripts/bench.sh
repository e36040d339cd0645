#!/usr/bin/env bash
# Builds the benchmarks, starts a private MariaDB server and runs every
# benchmark program (or those named: scripts/bench.sh bench_tree). Benchmarks
# print their figures and ratios; they never fail the build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_all
source "$(dirname "${BASH_SOURCE[0]}")/testserver.sh"
source "$(dirname "${BASH_SOURCE[0]}")/testcluster.sh"
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for b in "$JADMIN_BUILD"/bench/bench_*; do
        [ -x "$b" ] && [ -f "$b" ] && names+=("$(basename "$b")")
    done
fi
for n in "${names[@]}"; do
    echo "== $n"
    "$JADMIN_BUILD/bench/$n" || echo "$n exited with $?"
done
