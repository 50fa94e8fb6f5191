#!/usr/bin/env bash
# Builds the Windows program on Debian: MinGW-w64 cross-compiles Qt (once, cached outside the
# tree), then the program and its tests; the tests that need no real FFmpeg run under Wine, and
# the program is packed into a folder and a zip a Windows user can unpack and run.
#
#   scripts/windows-build.sh            everything: Qt if not cached, program, Wine tests, zip
#   scripts/windows-build.sh --qt-only  only the cached Qt build (start it early: it is long)
#
# CHENGJIAN_WIN_CACHE  where Qt's source, build and install are kept
#                      (default: ~/.cache/chengjian-windows)
# JOBS                 parallel build jobs (default: the number of cores)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${CHENGJIAN_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/chengjian-windows}
jobs=${JOBS:-$(nproc)}
qt_prefix="$cache/qt6-mingw"
build="$root/build-windows"
dist="$root/dist"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

log() { printf '\n== %s\n' "$*"; }

PACKAGES=(
  build-essential cmake ninja-build perl python3
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine64 xvfb xauth imagemagick
  zip dpkg-dev
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# apt-get source needs a deb-src entry for the archive the binary packages come from.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "Adding deb-src entries for the configured Debian archive"
  local list=/etc/apt/sources.list.d/chengjian-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee "$list.sources" >/dev/null
  else
    grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
      | sed 's/^deb /deb-src /' | $SUDO tee "$list.list" >/dev/null
  fi
  $SUDO apt-get update -qq
}

# Qt's own source, the version of the host's Qt tools, which build the cross-compiled Qt.
fetch_qt_source() {
  local version
  version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
  qt_src="$cache/src/qt6-base-${version%%+*}"
  if [ -f "$qt_src/CMakeLists.txt" ]; then return; fi
  ensure_deb_src
  log "Fetching qt6-base $version source"
  rm -rf "$cache/src" && mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "qt6-base=$version")
  qt_src=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
}

build_qt() {
  local stamp="$qt_prefix/.built-from"
  if [ -f "$stamp" ]; then
    log "Qt for Windows: cached in $qt_prefix ($(cat "$stamp"))"
    return
  fi
  fetch_qt_source
  log "Building Qt for Windows from $qt_src (long: about 1,100 steps)"
  # Debian's source leaves out the Wintab headers, hence no tablet events. The program uses
  # Core, Gui, Widgets and Test only; the rest is switched off.
  cmake -G Ninja -S "$qt_src" -B "$cache/qt6-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF
  cmake --build "$cache/qt6-build" --parallel "$jobs"
  cmake --install "$cache/qt6-build"
  basename "$qt_src" >"$stamp"
}

main() {
  local qt_only=0
  [ "${1:-}" = "--qt-only" ] && qt_only=1
  install_packages
  mkdir -p "$cache"
  build_qt
  [ $qt_only -eq 1 ] && return
}

main "$@"
