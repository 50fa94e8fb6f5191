#!/usr/bin/env bash
# Builds the Windows program on Debian: MinGW-w64 cross-compiles Qt and FFmpeg with its encoders
# (once each, from Debian's source packages, cached outside the tree), then the program and its
# tests; the tests run under Wine against that FFmpeg, the program and FFmpeg are packed into a
# folder and a zip a Windows user can unpack and cut with, and the packed command line is tried
# as a user would (scripts/windows/smoke.sh).
#
#   scripts/windows-build.sh                everything: Qt and FFmpeg if not cached, program, Wine tests, zip, smoke test
#   scripts/windows-build.sh --qt-only      only the cached Qt build (start it early: it is long)
#   scripts/windows-build.sh --ffmpeg-only  only the cached FFmpeg build (long too: start it beside Qt's)
#   scripts/windows-build.sh --screenshot   also the README's picture of the window under Wine
#
# CHENGJIAN_WIN_CACHE  where the sources, builds and installs of Qt and FFmpeg are kept
#                      (default: ~/.cache/chengjian-windows)
# JOBS                 parallel build jobs (default: the number of cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
  wine64 xvfb xauth imagemagick fonts-noto-cjk patch
  zip dpkg-dev ffmpeg
  nasm pkg-config autotools-dev make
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
  local stamp="$cache/src/.fetched"
  qt_src=""
  if [ -d "$cache/src" ]; then
    qt_src=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
  fi
  if [ -n "$qt_src" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$version" ]; then return; fi
  ensure_deb_src
  log "Fetching qt6-base $version source"
  rm -rf "$cache/src" && mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "qt6-base=$version")
  qt_src=$(find "$cache/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
  echo "$version" >"$stamp"
}

# Qt 6.4's Windows platform plugin asks for its dynamic OpenGL loader even when OpenGL is
# switched off, and then fails to compile; the loader is only asked with OpenGL on. The patches
# beside this script (scripts/windows/qt-*.patch) mend faults of Qt built with MinGW; each is
# applied once.
patch_qt_source() {
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$qt_src/src/plugins/platforms/windows/qwindowswindow.cpp"
  local p
  for p in "$root"/scripts/windows/qt-*.patch; do
    if ! patch -p1 -R --dry-run -s -f -d "$qt_src" <"$p" >/dev/null 2>&1; then
      patch -p1 -s -f -d "$qt_src" <"$p"
    fi
  done
}

# What a cached Qt was built from: the source's version and the patches.
qt_build_id() {
  printf '%s patches %s\n' "$(dpkg-query -W -f='${source:Version}' qt6-base-dev)" \
    "$(cat "$root"/scripts/windows/qt-*.patch | sha256sum | cut -c1-12)"
}

build_qt() {
  local stamp="$qt_prefix/.built-from"
  if [ "$(cat "$stamp" 2>/dev/null)" = "$(qt_build_id)" ]; then
    log "Qt for Windows: cached in $qt_prefix ($(cat "$stamp"))"
    return
  fi
  fetch_qt_source
  patch_qt_source
  log "Building Qt for Windows from $qt_src (long: about 1,000 steps)"
  # Debian's source leaves out the Wintab headers, hence no tablet events. The program uses
  # Core, Gui, Widgets and Test only; the rest is switched off. Direct2D stays on: without it
  # Qt 6.4's Gui leaves out the DirectWrite font database that the Windows plugin links to.
  cmake -G Ninja -S "$qt_src" -B "$cache/qt6-build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF
  cmake --build "$cache/qt6-build" --parallel "$jobs"
  cmake --install "$cache/qt6-build"
  qt_build_id >"$stamp"
}

build_program() {
  log "Building the program and its tests for Windows"
  "$qt_prefix/bin/qt-cmake" -G Ninja -S "$root" -B "$build" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --parallel "$jobs"
}

# A folder as Wine names it: the build machine's root is drive Z:.
wine_dir() { printf 'Z:%s' "${1//\//\\}"; }

# Wine in its own prefix beside the Qt build, the Qt and MinGW runtime DLLs on its search path.
setup_wine() {
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  export WINEPREFIX="$cache/wine" WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installers: the program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local gcc_dll_dir
  gcc_dll_dir=$(dirname "$("$triplet-g++-posix" -print-file-name=libstdc++-6.dll)")
  # The packed FFmpeg too: the tests run it as "ffmpeg" and "ffprobe", as on Linux.
  export WINEPATH="$(wine_dir "$qt_prefix/bin");$(wine_dir "$gcc_dll_dir");$(wine_dir "/usr/$triplet/lib");$(wine_dir "$(ffmpeg_prefix)/bin")"
  # Wine keeps the QT_ variables of the Linux side away from Windows programs; a WINE prefix
  # hands them over (as WINEPATH becomes PATH).
  export WINEQT_PLUGIN_PATH="$(wine_dir "$qt_prefix/plugins")"
  # The offscreen platform of the tests reads its fonts from one folder: the CJK font's.
  export WINEQT_QPA_FONTDIR="$(wine_dir /usr/share/fonts/opentype/noto)"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "Creating the Wine prefix $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
  fi
}

run_wine_tests() {
  log "Running the tests under Wine"
  local status=0
  # Qt's Chinese texts and the engine where the packed program finds them: beside the test
  # programs (Wine's where.exe finds nothing on the search path).
  mkdir -p "$build/translations" "$build/ffmpeg/bin"
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$build/translations/"
  cp "$(ffmpeg_prefix)/bin/ffmpeg.exe" "$(ffmpeg_prefix)/bin/ffprobe.exe" "$build/ffmpeg/bin/"
  (cd "$build" && WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1 ctest --timeout 300) || status=$?
  # Each test's report is in a file of its own (see tests/CMakeLists.txt): the totals, and
  # every report with a failure in full.
  local report
  for report in $(find "$build/tests" -name 'test_*.log' | sort); do
    if grep -qE '^(FAIL!|QFATAL)' "$report"; then
      cat "$report"
    else
      printf '%s: %s\n' "$(basename "$report" .log)" "$(grep '^Totals' "$report")"
    fi
  done
  return $status
}

# The MinGW runtime DLL a program built by this compiler needs, by name.
mingw_dll() {
  local path
  path=$("$triplet-g++-posix" -print-file-name="$1")
  [ -f "$path" ] || path="/usr/$triplet/lib/$1"
  echo "$path"
}

package() {
  local version name folder
  version=$(sed -n 's/^project(chengjian VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  name="chengjian-$version-windows-x64"
  folder="$dist/$name"
  log "Packing $folder and $name.zip"
  rm -rf "$folder" "$dist/$name.zip"
  mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations"
  # Qt's Windows toolchain puts every program at the top of the build folder.
  cp "$(find "$build" -maxdepth 2 -name chengjian.exe | head -n1)" "$folder/"
  # The command line beside it: the same batch without the window (Qt Core only).
  cp "$(find "$build" -maxdepth 2 -name chengjian-cli.exe | head -n1)" "$folder/"
  for m in Core Gui Widgets; do cp "$qt_prefix/bin/Qt6$m.dll" "$folder/"; done
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
  cp "$qt_prefix/plugins/styles/"*.dll "$folder/styles/"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(mingw_dll "$dll")" "$folder/"
  done
  cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$folder/translations/"
  # The engine where the program looks first: ffmpeg\bin\ffmpeg.exe.
  pack_ffmpeg "$folder/ffmpeg"
  check_dlls "$folder"
  (cd "$dist" && zip -qr "$name.zip" "$name")
  echo "$dist/$name.zip"
}

# Every DLL the packed programs and plugins import is packed too, or is part of Windows. Windows
# looks for a program's DLLs beside it, not beside chengjian.exe: ffmpeg.exe, linked statically,
# needs Windows' own DLLs only.
check_dlls() {
  local folder=$1 missing=0 dll f beside
  for f in "$folder"/*.exe "$folder"/*.dll "$folder"/*/*.dll "$folder"/ffmpeg/bin/*.exe; do
    beside=$folder
    [[ "$f" == "$folder"/ffmpeg/bin/* ]] && beside=$folder/ffmpeg/bin
    for dll in $("$triplet-objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
      if [ ! -e "$beside/$dll" ] && [ ! -e "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] \
         && [[ ! "${dll,,}" =~ ^api-ms-win- ]]; then
        echo "missing: $dll (needed by ${f#"$folder"/})" >&2
        missing=1
      fi
    done
  done
  return $missing
}

# The window under Wine on a virtual screen, for the README: the program's own window (built with
# the tests, from the library chengjian.exe is made of) cuts Chinese-named copies of the test
# media with the packed engine and saves itself once the batch has ended.
screenshot() {
  local out="$root/docs/windows-screenshot.png" folder
  folder=$(find "$dist" -maxdepth 1 -type d -name 'chengjian-*-windows-x64' | head -n1)
  log "Taking $out"
  # Wine's own font rendering leaves fields holding only digits (the spin boxes) blank: Qt's
  # FreeType engine draws them as Windows does.
  WINEPATH="$(wine_dir "$folder/ffmpeg/bin");$WINEPATH" WINEQT_QPA_PLATFORM=windows:fontengine=freetype \
    xvfb-run -a -s '-screen 0 1280x900x24' "$wine" "$build/window_screenshot.exe" "$(wine_dir "$out")"
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
}

# A user's run of the packed command line on Chinese paths under drive D:, checked from here.
smoke_test() {
  log "Smoke test: the packed chengjian-cli.exe on Chinese paths"
  local folder
  folder=$(find "$dist" -maxdepth 1 -type d -name 'chengjian-*-windows-x64' | head -n1)
  # The packed program finds its own DLLs and engine: nothing from the test run's search path.
  WINE="$wine" WINEPATH= WINEQT_PLUGIN_PATH= WINEQT_QPA_FONTDIR= \
    bash "$root/scripts/windows/smoke.sh" "$folder" "$cache/smoke"
}

main() {
  local mode=${1:-all}
  install_packages
  mkdir -p "$cache"
  if [ "$mode" = "--ffmpeg-only" ]; then build_ffmpeg; return; fi
  build_qt
  [ "$mode" = "--qt-only" ] && return
  build_ffmpeg
  build_program
  setup_wine
  local status=0
  run_wine_tests || status=$?
  package
  smoke_test || status=$?
  [ "$mode" = "--screenshot" ] && screenshot
  return $status
}

source "$root/scripts/windows/ffmpeg.sh"

# Sourced (to run one step by hand), it only defines the steps.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then main "$@"; fi
