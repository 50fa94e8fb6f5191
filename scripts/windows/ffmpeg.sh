# FFmpeg for Windows, built once from the Debian release's own source packages and cached:
# the encoder libraries the program asks for, each from its own source package, linked
# statically into ffmpeg.exe and ffprobe.exe. Sourced by scripts/windows-build.sh, which sets
# cache, jobs, toolchain, triplet and the helpers log and ensure_deb_src.

ffmpeg_prefix() { echo "$cache/ffmpeg-mingw"; }

# The source packages, in build order: each library before what links it.
FFMPEG_SOURCES=(libogg libvorbis libtheora opus lame x264 x265 libvpx ffmpeg)

ffmpeg_src_dir="" # set by fetch_source
fetch_source() {
  local pkg=$1 dir="$cache/ffmpeg-src/$1"
  if [ ! -f "$dir/.fetched" ]; then
    ensure_deb_src
    log "Fetching the $pkg source package"
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg" >/dev/null)
    local dsc
    dsc=$(find "$dir" -maxdepth 1 -name '*.dsc' | head -n1)
    sed -n 's/^Version: //p' "$dsc" | head -n1 >"$dir/.fetched"
  fi
  ffmpeg_src_dir=$(find "$dir" -maxdepth 1 -mindepth 1 -type d | head -n1)
}

source_version() { cat "$cache/ffmpeg-src/$1/.fetched"; }

# Old autotools sources predate the x86_64-w64-mingw32 triplet: today's config.sub knows it.
refresh_config_scripts() {
  local f
  for f in config.sub config.guess; do
    find "$1" -name "$f" -exec cp /usr/share/misc/"$f" {} \;
  done
}

# Libraries find the ones built before them in the prefix, never the build machine's.
autotools_build() {
  local src=$1; shift
  refresh_config_scripts "$src"
  (cd "$src" && PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" \
     ./configure --host="$triplet" --prefix="$deps" --disable-shared --enable-static "$@" \
     && make -j"$jobs" && make install)
}

build_lib() {
  local pkg=$1 stamp="$deps/.built-$1"
  fetch_source "$pkg"
  if [ "$(cat "$stamp" 2>/dev/null)" = "$(source_version "$pkg")" ]; then return; fi
  log "Building $pkg $(source_version "$pkg") for Windows"
  local src=$ffmpeg_src_dir
  case "$pkg" in
    libogg) autotools_build "$src" ;;
    libvorbis) autotools_build "$src" --disable-docs --disable-examples --disable-oggtest ;;
    libtheora)
      # The 64-bit assembly follows the System V calling convention, not Windows'. Debian's
      # source leaves out a draft the doc folder's build asks for: the library only.
      sed -i 's/^SUBDIRS = lib include doc tests m4.*/SUBDIRS = lib include/' "$src/Makefile.in"
      autotools_build "$src" --with-ogg="$deps" --disable-asm --disable-examples --disable-oggtest \
        --disable-vorbistest --disable-sdltest --disable-doc ;;
    opus)
      # MinGW has no fortified string functions; the checks would need libssp.dll.
      CFLAGS="-O2 -D_FORTIFY_SOURCE=0" autotools_build "$src" --disable-doc \
        --disable-extra-programs --disable-stack-protector ;;
    lame) autotools_build "$src" --disable-frontend --disable-gtktest --disable-decoder ;;
    x264)
      (cd "$src" && ./configure --host="$triplet" --cross-prefix="$triplet-" --prefix="$deps" \
         --enable-static --disable-cli --disable-opencl && make -j"$jobs" && make install) ;;
    x265)
      cmake -G Ninja -S "$src/source" -B "$src/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
        -DENABLE_SHARED=OFF -DENABLE_CLI=OFF -DENABLE_ASSEMBLY=ON
      cmake --build "$src/build-mingw" --parallel "$jobs"
      cmake --install "$src/build-mingw"
      # Its pkg-config file names libgcc_s, which on MinGW is the import library of a DLL.
      sed -i 's/ -lgcc_s//g' "$deps/lib/pkgconfig/x265.pc" ;;
    libvpx)
      (cd "$src" && CROSS="$triplet-" ./configure --target=x86_64-win64-gcc --prefix="$deps" \
         --as=nasm --enable-static --disable-shared --disable-examples --disable-tools \
         --disable-docs --disable-unit-tests && make -j"$jobs" && make install) ;;
  esac
  source_version "$pkg" >"$stamp"
}

# FFmpeg's own decoders, demuxers, muxers and filters stay at their defaults, so that every
# file a user brings can be read. Media Foundation is left out: Windows' N editions lack it,
# and ffmpeg.exe would not start there.
build_ffmpeg_itself() {
  local out=$1 src
  fetch_source ffmpeg
  src=$ffmpeg_src_dir
  log "Building FFmpeg $(source_version ffmpeg) for Windows (long: about 20 minutes on two cores)"
  (cd "$src" && PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig" ./configure --prefix="$out" \
     --target-os=mingw32 --arch=x86_64 --cross-prefix="$triplet-" --enable-cross-compile \
     --cc="$triplet-gcc-posix" --cxx="$triplet-g++-posix" \
     --pkg-config=pkg-config --pkg-config-flags=--static \
     --extra-cflags="-I$deps/include" --extra-ldflags="-L$deps/lib -static" \
     --enable-gpl --disable-doc --disable-ffplay --disable-debug --disable-mediafoundation \
     --enable-libx264 --enable-libx265 --enable-libvpx --enable-libopus --enable-libvorbis \
     --enable-libtheora --enable-libmp3lame \
     && make -j"$jobs" && make install)
}

# The package's ffmpeg folder: the two programs in bin, the licence texts of FFmpeg and of each
# library, and the note (README.txt, with Windows line ends) of what was built from what.
pack_ffmpeg() {
  local out=$1 pkg dir f
  mkdir -p "$out/bin" "$out/licenses"
  cp "$(ffmpeg_prefix)/bin/ffmpeg.exe" "$(ffmpeg_prefix)/bin/ffprobe.exe" "$out/bin/"
  for pkg in "${FFMPEG_SOURCES[@]}"; do
    dir=$(find "$cache/ffmpeg-src/$pkg" -maxdepth 1 -mindepth 1 -type d | head -n1)
    mkdir -p "$out/licenses/$pkg"
    cp "$dir/debian/copyright" "$out/licenses/$pkg/copyright.txt"
    for f in COPYING COPYING.GPLv2 COPYING.LGPLv2.1 LICENSE LICENSE.md PATENTS AUTHORS; do
      if [ -f "$dir/$f" ]; then cp "$dir/$f" "$out/licenses/$pkg/$f.txt"; fi
    done
  done
  local versions="" debian
  for pkg in "${FFMPEG_SOURCES[@]}"; do versions+=$(printf '  %-10s %s' "$pkg" "$(source_version "$pkg")")$'\n'; done
  debian=$(. /etc/os-release && echo "$PRETTY_NAME")
  python3 - "$root/packaging/windows/ffmpeg-readme.txt" "$out/README.txt" "$debian" "${versions%$'\n'}" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
text = text.replace("@DEBIAN@", sys.argv[3]).replace("@VERSIONS@", sys.argv[4])
open(sys.argv[2], "w", encoding="utf-8", newline="\r\n").write(text)
PY
}

build_ffmpeg() {
  local out
  out=$(ffmpeg_prefix)
  deps="$cache/ffmpeg-deps"
  local want="" pkg
  for pkg in "${FFMPEG_SOURCES[@]}"; do fetch_source "$pkg"; want+="$pkg=$(source_version "$pkg") "; done
  if [ "$(cat "$out/.built-from" 2>/dev/null)" = "$want" ]; then
    log "FFmpeg for Windows: cached in $out"
    return
  fi
  mkdir -p "$deps"
  for pkg in "${FFMPEG_SOURCES[@]}"; do
    [ "$pkg" = ffmpeg ] || build_lib "$pkg"
  done
  rm -rf "$out"
  build_ffmpeg_itself "$out"
  echo "$want" >"$out/.built-from"
}
