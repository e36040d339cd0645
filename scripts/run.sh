#!/usr/bin/env bash
# Installs what is missing, builds jadmin (Release) and starts it.
# Arguments go to jadmin.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
build_all --target jadmin jadmin-cli >/dev/null
exec "$JADMIN_BUILD/src/jadmin" "$@"
