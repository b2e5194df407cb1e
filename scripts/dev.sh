#!/usr/bin/env bash
# One entry point for set-up, build, run and test on a Debian machine.
#   scripts/dev.sh run [-- ARGS]   install what is missing, build, run tessarin
#   scripts/dev.sh test            install what is missing, build, run every test
#   scripts/dev.sh build           install and build only
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TESSARIN_BUILD_DIR:-$here/build}"
type="${TESSARIN_BUILD_TYPE:-Release}"

packages=(build-essential cmake ninja-build pkg-config
  gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libsdl2-dev zlib1g-dev libtoml11-dev libfmt-dev libstb-dev libzstd-dev liblzma-dev libflac-dev
  mame-tools genisoimage sox xvfb xauth x11-utils libgl1-mesa-dri libgl-dev python3 clang libclang-rt-14-dev tcc
  xdelta3 zip unzip)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Warnings as errors: on for `test` (and so for CI), unless TESSARIN_WERROR=0;
# `build` and `run` keep the build folder's setting unless TESSARIN_WERROR is
# given (1 or 0).
werror_setting() {
  local want="${TESSARIN_WERROR:-$1}"
  case "$want" in
    1) echo "-DTESSARIN_WARNINGS_AS_ERRORS=ON" ;;
    0) echo "-DTESSARIN_WARNINGS_AS_ERRORS=OFF" ;;
  esac
}

do_build() {
  # ccache is optional: a fresh machine builds without it. Paths below the
  # checkout are hashed relative to it, so clones and worktrees share hits.
  local launcher=()
  if command -v ccache >/dev/null 2>&1 && [ "${TESSARIN_NO_CCACHE:-0}" != 1 ]; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
  fi
  local settings=("$@")
  if [ ! -f "$build/build.ninja" ] || ((${#settings[@]})); then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" "${settings[@]}"
  fi
  cmake --build "$build" -j"$(nproc)"
}

cmd="${1:-run}"; shift || true
case "$cmd" in
  build) install_missing; do_build $(werror_setting "") ;;
  run)
    install_missing; do_build $(werror_setting "")
    [ "${1:-}" = "--" ] && shift
    exec "$build/tessarin" "$@" ;;
  test)
    install_missing; do_build $(werror_setting 1)
    cd "$build"
    # Every test removes the temporary folders it makes. The run gets a
    # temporary folder of its own (open to the tests that drop to an
    # unprivileged user) and fails when a tessarin_test_* folder is left in it.
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessarin_run.XXXXXX")
    chmod 755 "$tmp"
    status=0
    # GL tests need a display: run the whole suite under a virtual X server.
    TMPDIR="$tmp" xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@" || status=$?
    left=$(find "$tmp" -mindepth 1 -maxdepth 1 -name 'tessarin_test_*' -printf '%f\n')
    if [ -n "$left" ]; then
      echo "tests left temporary folders behind:" >&2
      echo "$left" >&2
      status=1
    fi
    rm -rf "$tmp"
    exit "$status" ;;
  *) echo "usage: scripts/dev.sh run|test|build" >&2; exit 2 ;;
esac
