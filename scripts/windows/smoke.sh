#!/usr/bin/env bash
# A user's run of the packed chengjian-cli.exe under Wine, end to end: files with Chinese names
# in a folder with a Chinese name and a space on drive D:, made by the packed ffmpeg.exe, cut in
# the common modes, every piece checked from the Linux side with Debian's ffprobe and ffmpeg.
#
#   scripts/windows/smoke.sh PACKAGE_FOLDER WORK_FOLDER
#
# WINEPREFIX and the other Wine variables come from the caller (scripts/windows-build.sh); WINE
# names the wine64 loader.
set -euo pipefail

package=$(cd "${1:?package folder}" && pwd)
work=${2:?work folder}
wine=${WINE:-/usr/lib/wine/wine64}
failures=0

rm -rf "$work" && mkdir -p "$work/d/视频 素材"
work=$(cd "$work" && pwd)
folder="$work/d/视频 素材"
# Drive D: is the work folder, as a second disk would be.
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
win_folder='D:\视频 素材'

say() { printf '\n-- %s\n' "$*"; }
fail() { printf 'SMOKE FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# Runs a packed program under Wine with a time limit: a program that never ends is a failure.
run_packed() {
  local limit=$1; shift
  timeout --kill-after=10 "$limit" "$wine" "$@"
}

# The stream's packets in order, as checksums (ffmpeg's framemd5 of a copy).
packet_sums() {
  ffmpeg -v error -i "$1" -map 0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $1, $6}'
}

decode_errors() { ffmpeg -v error -i "$1" -f null - 2>&1; }

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

say "Making the files with the packed ffmpeg.exe"
source_name='第一集 开场.mp4'
run_packed 300 "$package/ffmpeg/bin/ffmpeg.exe" -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i "testsrc2=size=640x360:rate=25:duration=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
  -c:v libx264 -preset veryfast -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -b:a 96k -shortest "$win_folder\\$source_name" </dev/null
source="$folder/$source_name"
[ -s "$source" ] || { fail "the packed ffmpeg.exe wrote no $source_name"; exit 1; }
printf 'not a video at all\n' >"$folder/说明 文字.mp4"

# Cuts with the packed command line, and gives its exit code; its log is kept for the checks.
cli() {
  local name=$1 code=0; shift
  say "chengjian-cli $*"
  run_packed 600 "$package/chengjian-cli.exe" "$@" >"$work/$name.log" 2>"$work/$name.err" </dev/null || code=$?
  cat "$work/$name.log"
  echo "exit code $code"
  return $code
}

# The pieces of one run: names as planned, real media, no decoding error, lengths adding up.
check_pieces() {
  local out=$1 count=$2 i piece total=0
  for i in $(seq 1 "$count"); do
    piece=$(printf '%s/第一集 开场_part%03d.mp4' "$out" "$i")
    if [ ! -s "$piece" ]; then fail "missing piece $piece"; continue; fi
    [ -n "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$piece" | grep video)" ] \
      || fail "no picture in $piece"
    [ -z "$(decode_errors "$piece")" ] || fail "decoding errors in $piece"
    total=$(awk -v a="$total" -v b="$(duration "$piece")" 'BEGIN { print a + b }')
  done
  [ ! -e "$(printf '%s/第一集 开场_part%03d.mp4' "$out" $((count + 1)))" ] || fail "more pieces than $count in $out"
  echo "pieces: $count, $total s in all"
  echo "$total" | awk '{ exit !($1 > 29.5 && $1 < 30.6) }' || fail "pieces in $out last $total s, not 30 s"
}

# 按时长, 快速模式: three 10 s pieces whose packets are the source's, each once, in order.
if cli fast --mode duration --seconds 10 --out "$win_folder\\快速" "$win_folder\\$source_name"; then
  check_pieces "$folder/快速" 3
  : >"$work/joined.sums"
  for piece in "$folder/快速"/*.mp4; do packet_sums "$piece" >>"$work/joined.sums"; done
  packet_sums "$source" >"$work/source.sums"
  cmp -s "$work/source.sums" "$work/joined.sums" || fail "the fast pieces' packets are not the source's"
else
  fail "the fast run failed"
fi

# 精确切割 with smart cut: exact pieces whose middles are copied.
if cli smart --mode duration --seconds 10 --accurate --out "$win_folder\\精确" "$win_folder\\$source_name"; then
  check_pieces "$folder/精确" 3
  grep -q '智能剪切' "$work/smart.log" || fail "no piece of the accurate run was smart-cut"
  grep -q '改为整段重编码' "$work/smart.log" && fail "an accurate piece fell back to a whole re-encode"
else
  fail "the accurate run failed"
fi

# 按大小, 快速模式: pieces of at most 1 MB.
if cli size --mode size --size-mb 1 --out "$win_folder\\按大小" "$win_folder\\$source_name"; then
  n=$(find "$folder/按大小" -name '*.mp4' | wc -l)
  [ "$n" -ge 2 ] || fail "按大小 gave $n pieces"
  check_pieces "$folder/按大小" "$n"
  for piece in "$folder/按大小"/*.mp4; do
    [ "$(stat -c %s "$piece")" -le 1048576 ] || fail "$piece is over 1 MB"
  done
else
  fail "the size run failed"
fi

# A plan only: nothing written, the JSON report's paths are the Windows paths.
if cli dry --dry-run --json "$win_folder\\计划.json" "$win_folder\\$source_name"; then
  [ ! -e "$folder/_分割结果" ] || fail "the dry run made a folder"
  python3 - "$folder/计划.json" "$win_folder\\$source_name" <<'EOF' || fail "the JSON report's paths are wrong"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
files = report["files"]
assert [f["path"] for f in files] == [sys.argv[2]], [f["path"] for f in files]
assert files[0]["outdir"].startswith("D:\\视频 素材\\"), files[0]["outdir"]
assert all(p["path"].startswith(files[0]["outdir"] + "\\") for p in files[0]["pieces"]), files[0]["pieces"]
EOF
else
  fail "the dry run failed"
fi

# A file that is not media is skipped with its reason; the command line says so by its exit code.
code=0
cli notmedia --out "$win_folder\\文字" "$win_folder\\说明 文字.mp4" || code=$?
[ "$code" -eq 1 ] || fail "a file that is not media ended with exit code $code, not 1"
grep -q '说明 文字.mp4' "$work/notmedia.log" || fail "the skipped file's name is not in the log"
grep -q '跳过' "$work/notmedia.log" || fail "the skip is not in the log"
[ -z "$(find "$folder" -name '说明 文字_part*')" ] || fail "the text file was cut"

# A full disk: drive E: is a RAM disk of 1 MB. What does not fit fails with its reason, and no
# file with a piece's name is left broken.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
mkdir -p "$work/e"
if $sudo mount -t tmpfs -o size=1m tmpfs "$work/e" 2>/dev/null; then
  ln -sfn "$work/e" "$WINEPREFIX/dosdevices/e:"
  code=0
  cli full --mode duration --seconds 10 --out 'E:\切好的' "$win_folder\\$source_name" || code=$?
  [ "$code" -eq 1 ] || fail "a full disk ended with exit code $code, not 1"
  grep -q '失败' "$work/full.log" || fail "no piece failed on a full disk"
  for piece in "$work/e/切好的"/*; do
    [ -e "$piece" ] || continue
    case "$piece" in
      *.cjtmp) fail "the work folder was left behind on the full disk" ;;
      *) [ -z "$(decode_errors "$piece")" ] || fail "a broken piece was left on the full disk: $piece" ;;
    esac
  done
  rm -f "$WINEPREFIX/dosdevices/e:"
  $sudo umount "$work/e"
else
  say "No RAM disk could be mounted here: the full disk is not tried"
fi

echo
if [ "$failures" -eq 0 ]; then
  echo "smoke test passed"
else
  echo "smoke test: $failures failures"
  exit 1
fi
