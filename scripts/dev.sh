#!/usr/bin/env bash
# Set-up, build, run and test on a Debian 12 machine.
#   scripts/dev.sh run    install what is missing, build, start the application
#   scripts/dev.sh test   install what is missing, build, run every test
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VELMORA_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 4)

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
    libx11-dev libxtst-dev libxrandr-dev libxkbcommon-dev libssl-dev
    xvfb xauth
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build_dir" -j "$jobs"
}

run_app() {
    local app="$build_dir/bin/velmora"
    if [ ! -x "$app" ]; then
        echo "The application is not built yet ($app missing)." >&2
        exit 1
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found: starting the application under xvfb-run (a virtual X server)."
        exec xvfb-run -a "$app" "$@"
    fi
    exec "$app" "$@"
}

run_tests() {
    cd "$build_dir"
    # Offscreen tests in parallel; the ones that need a real X server one
    # after the other on their own virtual display.
    ctest -L unit --output-on-failure -j "$jobs"
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest -L x11 --output-on-failure
}

case "${1:-}" in
    run) install_missing; build; shift; run_app "$@" ;;
    test) install_missing; build; run_tests ;;
    *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
