# Shared by run.sh and test.sh: installing what is missing and building.
# shellcheck shell=bash

JADMIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JADMIN_BUILD=${JADMIN_BUILD_DIR:-$JADMIN_ROOT/build}
# How build_all configures a tree that is not configured yet.
if [ -z "${JADMIN_CMAKE_ARGS+set}" ]; then
    JADMIN_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
fi
# Compiler-cache hits across checkouts in different folders.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$JADMIN_ROOT}

BUILD_PACKAGES=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qt6-base-dev-tools
                libqt6sql6-sqlite libqt6sql6-mysql libssl-dev fonts-dejavu-core fonts-liberation2
                qt6-translations-l10n libxlsxwriter-dev libsqlite3-dev libmariadb-dev)
TEST_PACKAGES=(mariadb-server mariadb-client galera-4 rsync iproute2 poppler-utils unzip clang-format
               python3-openpyxl)

# Installs the Debian packages that are not there yet; silent when all are.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

# Configures (once, with JADMIN_CMAKE_ARGS: Release unless set) and builds the tree.
build_all() {
    if [ ! -f "$JADMIN_BUILD/build.ninja" ]; then
        cmake -S "$JADMIN_ROOT" -B "$JADMIN_BUILD" -G Ninja "${JADMIN_CMAKE_ARGS[@]}" >/dev/null
    fi
    cmake --build "$JADMIN_BUILD" "$@"
}
