#!/bin/bash
# A new source gets a format that fits it: qvthost --add without --preset
# gives a still a picture format, a movie a movie format and a sound a sound
# format (never the first format of the list for all three); each output is
# read back by the outside tool of its kind.
# Usage: check_addformats.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need ffmpeg ffmpeg; need ffprobe ffmpeg; need convert imagemagick; need identify imagemagick
need compare imagemagick

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR
cd "$home/work" || fail "no work folder"
convert -size 320x240 gradient:red-blue -depth 8 pic.tif || fail "convert cannot make the TIFF"
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4 || fail "ffmpeg cannot make the MP4"
sox -n -r 44100 -c 2 -b 16 tone.wav synth 1 sine 1000 gain -6 || fail "sox cannot make the WAV"

"$host" --add pic.tif clip.mp4 tone.wav --output out >out.txt 2>err.txt; code=$?
[ $code -eq 0 ] || { cat out.txt err.txt; fail "--add exited $code"; }
output() { sed -n "s|^qvthost: added $1 -> \(.*\)$|\1|p" out.txt | sed 's| (.*)$||'; }
pic=$(output pic.tif); clip=$(output clip.mp4); tone=$(output tone.wav)
[ -n "$pic" ] && [ -n "$clip" ] && [ -n "$tone" ] || { cat out.txt err.txt; fail "not every source was added"; }
for f in "$pic" "$clip"; do
  case "$f" in *.aif|*.aiff|*.wav|*.mp3) fail "a picture or movie was given a sound format: $f";; esac
done

# The still: one picture, the source scaled to fit its frame (its preset's
# size), as ImageMagick itself scales it with black bars.
[ -s "$pic" ] || fail "no picture output $pic"
[ "$(identify "$pic" | wc -l)" -eq 1 ] || fail "the picture output is not one picture: $(identify "$pic")"
size=$(identify -format '%wx%h' "$pic")
convert pic.tif -resize "$size" -background black -gravity center -extent "$size" fit.png || fail "convert cannot fit"
psnr=$(compare -metric PSNR fit.png "$pic" null: 2>&1)
awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 30) }' || fail "the picture's PSNR is $psnr"

# The movie: a moving video stream of more than one frame, and the sound.
[ -s "$clip" ] || fail "no movie output $clip"
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$clip")
[ "${frames:-0}" -gt 1 ] 2>/dev/null || fail "the movie output has ${frames:-no} frames: $(ffprobe -v error -show_streams "$clip")"
ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$clip" | grep -qx audio || fail "the movie output has no sound"

# The sound: a sound file of the source's length and tone.
[ -s "$tone" ] || fail "no sound output $tone"
duration=$(sox --i -D "$tone") || fail "sox cannot read $tone"
awk -v d="$duration" 'BEGIN { exit !(d >= 0.99 && d <= 1.01) }' || fail "the sound lasts $duration s"
freq=$(sox "$tone" -n remix 1 stat 2>&1 | awk '/Rough +frequency/ {print $3}')
awk -v f="$freq" 'BEGIN { exit !(f >= 990 && f <= 1010) }' || fail "the sound's frequency is $freq"
echo PASS
