#!/usr/bin/env bash
# Makes the small media files the tests cut and probe. Run once per test run (CTest fixture).
set -euo pipefail
out=${1:?output folder}
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# 6 s of 320x240 video at 25 fps, a keyframe every 2 s (-g 50), with a sine tone.
av_src=(-f lavfi -i "testsrc2=size=320x240:rate=25:duration=6" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=6")
ff "${av_src[@]}" -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest v6.mp4
ff "${av_src[@]}" -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest v6.mkv

# An open GOP: the I-frames at 2 and 4 s are flagged as keyframes, but the B-frames after them
# refer back to the GOP before; only the first picture is an IDR picture a decoder can start from.
ff "${av_src[@]}" -c:v libx264 -preset ultrafast -bf 3 -x264-params keyint=50:min-keyint=50:scenecut=0:open-gop=1 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest opengop.mp4
# HEVC in x265's own open GOPs: the pictures at 2 and 4 s are CRA pictures, flagged as keyframes,
# whose leading pictures refer back to the GOP before and are skipped when decoding starts there.
ff "${av_src[@]}" -c:v libx265 -preset ultrafast -x265-params keyint=50:min-keyint=50:scenecut=0:bframes=3:log-level=error -tag:v hvc1 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest cra.mp4

# 30 s of open GOPs every 2 s, with one IDR picture forced at 10 s: of the flagged keyframes,
# only 0 s and 10 s are clean entry points.
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=30" -c:v libx264 -preset ultrafast -bf 3 -x264-params keyint=50:min-keyint=50:scenecut=0:open-gop=1 -forced-idr 1 -force_key_frames 10 -pix_fmt yuv420p mixed_gops.mp4

# Audio only, 5 s.
a_src=(-f lavfi -i "sine=frequency=660:sample_rate=44100:duration=5")
ff "${a_src[@]}" -c:a libmp3lame -b:a 64k a5.mp3
ff "${a_src[@]}" -c:a pcm_s16le a5.wav
ff "${a_src[@]}" -c:a flac a5.flac

# Matroska written to a pipe: its header has no duration.
ff "${av_src[@]}" -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest -f matroska - > nodur.mkv

# Four visibly different pictures, 3 s each, joined: scene changes at 3, 6 and 9 s.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" \
   -f lavfi -i "smptebars=size=320x240:rate=25:duration=3" \
   -f lavfi -i "color=c=red:size=320x240:rate=25:duration=3" \
   -f lavfi -i "mandelbrot=size=320x240:rate=25,trim=duration=3,setpts=PTS-STARTPTS" \
   -filter_complex "[0:v][1:v][2:v][3:v]concat=n=4:v=1:a=0[v]" -map "[v]" \
   -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p scenes.mp4

# One picture for 6 s: no scene change at all.
ff -f lavfi -i "color=c=blue:size=320x240:rate=25:duration=6" -c:v libx264 -preset ultrafast -pix_fmt yuv420p still.mp4

# Keyframes once a second, 3 s, no sound: containers and codecs whose keyframes a decoder-based
# listing got wrong.
small_v=(-f lavfi -i "testsrc2=size=160x120:rate=25:duration=3")
ff "${small_v[@]}" -c:v libvpx-vp9 -deadline realtime -g 25 -keyint_min 25 -b:v 200k vp9.webm
ff "${small_v[@]}" -c:v libtheora -g 25 -q:v 5 theora.ogv
ff "${small_v[@]}" -c:v libx264 -preset ultrafast -bf 2 -g 30 -keyint_min 30 -sc_threshold 0 -pix_fmt yuv420p bframes.avi

# Real-world shapes for stream copy, 6 s with sound: NTSC frame rate with keyframes on odd times
# and B-frames, a variable frame rate, B-frames in Matroska, MPEG-4 Visual in AVI, VP8 in WebM,
# MPEG-2 with MP2 in MPEG-PS.
tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6")
ff -f lavfi -i "testsrc2=size=160x120:rate=30000/1001:duration=6" "${tone[@]}" -c:v libx264 -preset ultrafast -bf 3 -g 37 -keyint_min 37 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 48k ntsc.mp4
ff -f lavfi -i "testsrc2=size=160x120:rate=30:duration=6,select='not(eq(mod(n\,7)\,3))*not(eq(mod(n\,11)\,5))'" "${tone[@]}" -c:v libx264 -preset ultrafast -g 20 -sc_threshold 0 -pix_fmt yuv420p -vsync vfr -c:a aac -b:a 48k vfr.mp4
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=6" "${tone[@]}" -c:v libx264 -preset ultrafast -bf 2 -g 30 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 48k bframes.mkv
# The same two starting 1.5 s into their time line, as recordings cut from a longer one do.
ff -i ntsc.mp4 -c copy -output_ts_offset 1.5 late_start.mp4
ff -i bframes.mkv -c copy -output_ts_offset 1.5 late_start.mkv
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=6" "${tone[@]}" -c:v mpeg4 -bf 2 -g 30 -c:a libmp3lame -b:a 48k mpeg4.avi
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=6" "${tone[@]}" -c:v libvpx -deadline realtime -g 30 -b:v 200k -c:a libvorbis vp8.webm
# Closed GOPs: every keyframe is a clean start, so copied pieces are the source's packets.
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=6" "${tone[@]}" -c:v mpeg2video -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000 -c:a mp2 -f vob ps.mpg
# Open GOPs, as on DVDs: a piece copied from an I-frame holds B-frames it cannot decode. At a
# steady 4 Mbit/s, about 3 MB: several pieces of 1 MB.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=6" "${tone[@]}" -c:v mpeg2video -g 15 -bf 2 \
    -b:v 4M -minrate 4M -maxrate 4M -bufsize 2M -c:a mp2 -f vob opengop.mpg
# An MPEG-1 video elementary stream of 6 s: its header says it lasts 0.03 s (FFmpeg guesses from the
# variable-rate marker in the sequence header).
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=6" -c:v mpeg1video -q:v 4 -f mpeg1video mpeg1.mpv

# Theora and Vorbis in an .ogg (an audio extension), and an MP3 with a cover picture.
ff "${av_src[@]}" -t 2 -s 96x64 -c:v libtheora -c:a libvorbis theora.ogg
ff -f lavfi -i "sine=duration=2" -f lavfi -i "color=c=green:size=64x64:duration=1" -map 0 -map 1 \
   -c:a libmp3lame -c:v mjpeg -frames:v 1 -disposition:v attached_pic cover.mp3

# A variable bitrate that makes duration a bad guide to size: a still picture for 4 s, then 4 s of
# noise (about 2.4 MB, a keyframe every 0.2 s); and an MP3 of 30 s of silence then 120 s of noise
# (about 2.5 MB). One keyframe interval of noise over 3 MB: no lossless piece of 1 MB or 2 MB.
vbr_v="testsrc2=size=320x240:rate=25:duration=8,geq=lum='if(lt(T\,4)\,X+Y\,random(1)*255)':cb=128:cr=128"
ff -f lavfi -i "$vbr_v" -f lavfi -i "sine=frequency=440:duration=8" -c:v libx264 -preset ultrafast -crf 32 \
   -g 5 -keyint_min 5 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 64k -shortest vbr.mp4
ff -i vbr.mp4 -c copy vbr.mkv
ff -f lavfi -i "aevalsrc=if(lt(t\,30)\,0\,2*random(0)-1)|if(lt(t\,30)\,0\,2*random(1)-1):s=44100:d=150" \
   -c:a libmp3lame -q:a 0 vbr.mp3
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2,geq=lum='random(1)*255':cb=128:cr=128" \
   -c:v libx264 -preset ultrafast -crf 10 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p onegop.mp4
# Still pictures with a keyframe every second, but one interval of noise from 3 s to 5 s (about
# 3.3 MB): only that stretch is over a cap of 1 MB.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=6,geq=lum='if(between(T\,3\,4.99)\,random(1)*255\,X+Y)':cb=128:cr=128" \
   -f lavfi -i "sine=frequency=440:duration=6" -c:v libx264 -preset ultrafast -crf 10 -g 1000 \
   -keyint_min 1000 -sc_threshold 0 -force_key_frames 0,1,2,3,5 -pix_fmt yuv420p -c:a aac -b:a 64k \
   -shortest biggop.mp4

# Chapters with Chinese titles, starting between the keyframes (one a second): 5 s of picture and
# sound in MKV and MP4, 5 s of sound in Opus (Ogg CHAPTERnn comments). The second title holds every
# character the metadata text escapes, the third two that Windows forbids in names. FFmpeg 5.1's Ogg
# muxer writes a start whose fraction is half a second or more one second late (3.5 s as 4.5 s), so
# the fractions here stay below that.
cat > chapters.txt <<'EOF'
;FFMETADATA1
title=带章节的样片

[CHAPTER]
TIMEBASE=1/1000
START=0
END=1234
title=开场

[CHAPTER]
TIMEBASE=1/1000
START=1234
END=3456
title=第二部分：A\=B\; C\#1 \\ 完

[CHAPTER]
TIMEBASE=1/1000
START=3456
END=5000
title=尾声 / 片尾?
EOF
ch_src=(-f lavfi -i "testsrc2=size=160x120:rate=25:duration=5" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=5" -i chapters.txt)
ch_enc=(-map 0:v -map 1:a -map_metadata 2 -map_chapters 2 -c:v libx264 -preset ultrafast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -b:a 48k)
ff "${ch_src[@]}" "${ch_enc[@]}" chapters.mkv
ff "${ch_src[@]}" "${ch_enc[@]}" chapters.mp4
ff "${ch_src[@]}" -map 1:a -map_metadata 2 -map_chapters 2 -c:a libopus -b:a 32k chapters.opus

# Not media at all.
printf 'this is not a video\n' > text.mp4
: > empty.mp4

echo "test media ready in $out"
