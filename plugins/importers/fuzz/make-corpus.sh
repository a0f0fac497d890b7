#!/bin/sh
# Makes the small seed files of the AVI, MPEG and still-image importer
# targets (ffmpeg and ImageMagick). The seeds are stored beside this script;
# run it again to remake them, or with a folder to write a copy elsewhere.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus}
mkdir -p "$out/avi" "$out/mpeg" "$out/stills"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
src="-f lavfi -i testsrc=size=16x12:rate=25:duration=0.08"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.05"
# AVI: the pixel formats and audio sample types the importer reads.
ff $src -c:v rawvideo -pix_fmt bgr24 "$out/avi/bgr24.avi"
ff $src $tone -c:v mjpeg -q:v 20 -c:a pcm_s16le -shortest "$out/avi/mjpeg-s16.avi"
ff $tone -c:a pcm_u8 "$out/avi/u8.avi"
ff $tone -c:a pcm_f32le "$out/avi/f32.avi"
# MPEG: a program stream, a transport stream and an MP4.
ff $src $tone -c:v mpeg2video -b:v 64k -c:a mp2 -b:a 32k -shortest -f vob "$out/mpeg/ps.mpg"
ff $src -c:v mpeg1video -b:v 64k -f mpegts "$out/mpeg/ts.ts"
ff $src -c:v mpeg4 -q:v 20 -f mp4 "$out/mpeg/part2.mp4"
# Stills: GIF (still and two frames), BMP and icon.
convert -size 8x6 xc:red "$out/stills/still.gif"
convert -delay 5 -size 8x6 xc:red -size 8x6 xc:blue -loop 0 "$out/stills/anim.gif"
convert -size 8x6 gradient:red-blue -type truecolor BMP3:"$out/stills/rgb.bmp"
convert -size 16x16 xc:green "$out/stills/icon.ico"
