#!/usr/bin/env bash
# Fails when any C++ file of ours differs from what the repository's
# .clang-format makes of it. Run by the test command; `cmake --build build -t
# format` formats everything.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
                     | grep -v '^tests/modulegraph/')
if ! out=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "$out" | grep -E '^[^ ].*(warning|error):' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
    echo "format check failed: run cmake --build build -t format"
    exit 1
fi
echo "format check: ${#files[@]} files formatted"
