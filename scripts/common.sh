# Shared by the quick-start scripts: makes sure the Debian packages the build
# needs are there, then configures and builds into build/.
set -eu
top=$(cd "$(dirname "$0")" && pwd)
build_packages="cmake make g++ pkg-config libgtest-dev libbenchmark-dev libtomlplusplus-dev clang nasm python3"
# Parallel jobs of the build: CMake's own variable when it is set.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

missing_packages() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s ' "$p"
    done
}

ensure_packages() {
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >&2
    else
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install $missing" >&2
        exit 2
    fi
}

configure() {
    ensure_packages $build_packages
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() {
    configure "$@"
    cmake --build "$top/build" -j "$jobs" >&2
}
