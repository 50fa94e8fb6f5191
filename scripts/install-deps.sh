#!/usr/bin/env bash
# Installs what building, running and testing the program needs, when it is missing.
# Debian/Ubuntu: uses apt-get. Elsewhere: prints what to install and exits non-zero.
set -euo pipefail

PACKAGES=(
  build-essential cmake
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n
  ffmpeg
  fonts-noto-cjk
  xvfb xauth x11-apps imagemagick
  oggz-tools
  locales
)

missing=()
if command -v dpkg-query >/dev/null 2>&1; then
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
else
  echo "This script installs packages on Debian/Ubuntu only." >&2
  echo "Install by hand: a C++20 compiler, CMake >= 3.21, Qt 6 (Core, Gui, Widgets, Test) >= 6.4," >&2
  echo "the ffmpeg program, a CJK font (e.g. Noto Sans CJK) and, for the tests, Xvfb." >&2
  exit 1
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The tests also run under a locale with a decimal comma, to show that no number the program
# reads or writes follows the user's locale.
ensure_test_locale() {
  if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
    $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 || echo "note: could not make the de_DE.UTF-8 locale" >&2
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_test_locale
  exit 0
fi

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${missing[*]} (apt-get is not available; install them by hand)" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
