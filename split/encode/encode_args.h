#pragma once
// The encoder part of a re-encoding command line, either at a quality level or at the bitrate that
// makes a piece of `seg_duration` seconds about `target_mb` MB. A piece keeps its source's
// container, so the codecs are the container's: H.264 video and AAC audio wherever the container
// holds them, and the container's usual codecs elsewhere. The caller places seeking, input,
// duration and output around this list.

#include "split/encode/quality_presets.h"

#include <QString>
#include <QStringList>

// The codecs a re-encoded piece gets, by its container.
enum class EncoderProfile {
    h264_aac,    // MP4, M4V, MOV, 3GP, MKV, FLV, TS, AVI, M4A, AAC, and any other extension
    vp9_opus,    // WebM: VP9 (fast real-time settings) and Opus
    mpeg2_mp2,   // MPEG program stream (.mpg, .mpeg): MPEG-2 video and MPEG audio layer II
    wmv2_wmav2,  // ASF (.wmv, .wma): Windows Media Video 8 and Windows Media Audio 2
    theora_vorbis,  // Ogg with a moving picture (.ogv, or an .ogg that holds one): Theora and Vorbis
    mp3,         // MP3: LAME
    vorbis,      // Ogg: Vorbis
    opus,        // Opus (.opus): Opus
    flac,        // FLAC: lossless
    pcm,         // WAV: 16-bit PCM
};

// The profile for an output extension (without its dot, any letter case) and the kind of source:
// Ogg holds Theora video as well as Vorbis sound, so an Ogg file's profile follows what it holds.
EncoderProfile encoder_profile_for(const QString& ext, bool is_audio);

// False for the lossless and PCM profiles, whose audio has no bitrate a size target could steer.
bool audio_takes_bitrate(EncoderProfile profile);

// A size target is in force only when target_mb > 0 and seg_duration > 0 (1 MB = 1024 * 1024
// bytes). Bitrate floors: 8k for audio, 100k for video; each audio encoder's own limits apply on
// top. The MP3, Ogg Vorbis, Opus, FLAC and WAV profiles hold audio only and always give an audio list.
QStringList build_encode_args(bool is_audio, const QualityPreset& qp, double seg_duration = 0,
                              double target_mb = 0,
                              EncoderProfile profile = EncoderProfile::h264_aac);
