#!/bin/bash
# Files that ImageMagick, ffmpeg and sox make by default, each through
# qvthost --add with the installed plug-ins: a CMYK PSD, MPEG-4 part 2 in an
# MP4 and H.264 MP4s turned 90, 180 and 270 degrees by their display matrix
# encode, checked by PSNR against the outside tool's own conversion; a
# 16-bit TIFF, an uncompressed CMYK TIFF, MPEG-4 part 2 in a movie, an
# AIFF-C with 'sowt' and ffmpeg's OP-Atom audio MXF are refused with the
# reason that is true of them, naming the file, what it holds that is not
# taken and what the importer takes.
# Usage: check_toolfiles.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need ffmpeg ffmpeg; need ffprobe ffmpeg; need sox sox; need convert imagemagick; need compare imagemagick

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
ff() { ffmpeg -nostdin -loglevel error -y "$@" || fail "ffmpeg cannot make ${*: -1}"; }
video="-f lavfi -i testsrc2=rate=30000/1001"

# The sources, made as a user would make them.
convert -size 720x480 gradient:red-blue -depth 16 deep.tif || fail "convert cannot make deep.tif"
convert -size 720x480 gradient:red-blue -depth 8 -colorspace CMYK -compress none cmyk.tif ||
  fail "convert cannot make cmyk.tif"
convert -size 720x480 gradient:orange-navy -depth 8 -colorspace CMYK cmyk.psd || fail "convert cannot make cmyk.psd"
ff $video:size=720x480 -t 1 -c:v mpeg4 -q:v 2 part2.mov
ff $video:size=720x480 -t 1 -c:v mpeg4 -q:v 2 part2.mp4
# A phone's movie: H.264 with a display matrix, the quarter turns shot on
# their side. ffmpeg writes the matrix when it copies the stream.
for turn in 90 180 270; do
  size=480x720; [ $turn = 180 ] && size=720x480
  ff $video:size=$size -t 1 -c:v libx264 -pix_fmt yuv420p -g 10 plain$turn.mp4
  ff -i plain$turn.mp4 -c copy -metadata:s:v:0 rotate=$turn turned$turn.mp4
done
ff -f lavfi -i sine=r=48000:f=440:d=1 -c:a pcm_s16le -f aiff sowt.aif
sox -n -r 48000 -c 1 -b 16 tone.wav synth 1 sine 440 gain -6 || fail "sox cannot make tone.wav"
ff -i tone.wav -c:a pcm_s16le -f mxf_opatom tone.mxf
od -A n -t x1 -j 50 -N 4 sowt.aif | grep -q "73 6f 77 74" || fail "ffmpeg did not write an AIFF-C 'sowt'"

# Each row: source | preset | how it is checked ("still", "video") or the
# reason it is refused.
rows=(
  "deep.tif|BMP 720 x 480|Unsupported video bit depth in source file. It holds 16-bit samples, 3 per pixel, which its importer does not take; it takes 8-bit samples, 1, 3 or 4 per pixel, and 1- or 4-bit samples, 1 per pixel."
  "cmyk.tif|BMP 720 x 480|The colour model of the source file (such as CMYK or Lab) is not supported. It holds the CMYK colour model, which its importer does not take; it takes greyscale (white or black as zero), RGB and palette colour."
  "cmyk.psd|BMP 720 x 480|still"
  "part2.mp4|Uncompressed AVI 720 x 480 29.97 fps|video"
  "part2.mov|Uncompressed AVI 720 x 480 29.97 fps|The source compression type is not supported. It holds MPEG-4 Part 2 ('mp4v') video in a .mov file, which its importer does not take; it takes H.264 ('avc1') video in .mov files."
  "turned90.mp4|Uncompressed AVI 720 x 480 29.97 fps|video"
  "turned180.mp4|Uncompressed AVI 720 x 480 29.97 fps|video"
  "turned270.mp4|Uncompressed AVI 720 x 480 29.97 fps|video"
  "sowt.aif|WAV 48 kHz 16-bit Mono|Source audio format is not supported. It holds AIFF-C samples of type 'sowt', which its importer does not take; it takes AIFF and AIFF-C of the types 'NONE' and 'fl32'."
  "tone.mxf|WAV 48 kHz 16-bit Mono|Source audio format is not supported. It holds sound only, in an MXF that is no card clip's video file, which its importer does not take; it takes card clips: video MXF files with their AES3 sound in channel files beside them."
)
# The PSNR of the video of $1 against $2 as ffmpeg decodes it (turned as
# its matrix says), frame by frame.
video_psnr() {
  ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    grep -o "average:[0-9.inf]*" | tail -1 | cut -d: -f2
}
at_least() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v == "inf" || v + 0 >= m) }'; }

for row in "${rows[@]}"; do
  IFS='|' read -r source preset check <<<"$row"
  name=${source%.*}
  rm -rf out
  "$host" --add "$source" --preset "$preset" --output out/ >out.txt 2>err.txt; code=$?
  case $check in
  still | video)
    [ $code -eq 0 ] || { cat out.txt err.txt; fail "$source: exited $code"; }
    output=$(ls out/"$name".* 2>/dev/null | head -1)
    [ -s "$output" ] && grep -q "^qvthost: ended $home/work/$output: Done" out.txt ||
      { cat out.txt err.txt; fail "$source: no output done"; }
    size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$output")
    [ "$size" = "720,480" ] || fail "$source: the output is $size, not upright at 720x480"
    if [ "$check" = still ]; then
      convert "$source[0]" -colorspace sRGB -depth 8 reference.png || fail "$source: convert cannot read it"
      psnr=$(compare -metric PSNR reference.png "$output" null: 2>&1)
    else
      psnr=$(video_psnr "$output" "$source")
    fi
    at_least "$psnr" 35 || fail "$source: PSNR $psnr dB against the outside tool's own conversion"
    echo "$source: encoded, PSNR $psnr dB"
    ;;
  *)
    [ $code -eq 1 ] || { cat out.txt err.txt; fail "$source: exited $code"; }
    grep -qF "qvthost: not added $source: $check (" err.txt ||
      fail "$source: refused as '$(grep "not added" err.txt)', not '$check'"
    [ -z "$(ls out 2>/dev/null)" ] || fail "$source: refused, yet out holds $(ls out)"
    echo "$source: refused: $check"
    ;;
  esac
done
echo "PASS"
