#!/bin/bash
# Jobs under an address-space limit (ulimit -v): a one-second WAV into WAV
# under 1,000,000 kB and a short 1080p H.264 clip into uncompressed AVI at
# its size under 3,000,000 kB are Done and read back whole; under limits
# too small for the clip, an item that fails says that memory ran out and
# names its output.
# Usage: check_limits.sh QVTHOST HOME
set -u
host=$1 home=$2
tree=$(cd "$(dirname "$0")/../../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox
need ffmpeg ffmpeg
need ffprobe ffmpeg

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home/qvt QVT_HEADLESS=1 LC_ALL=C TZ=UTC
unset QVT_PLUGINS_DIR QVT_APP_DIR QVT_PREFS_DIR
cd "$home/work" || fail "no work folder"

sox -n -r 48000 -c 2 -b 16 tone.wav synth 1 sine 440 gain -3 || fail "sox cannot make the tone"
(ulimit -v 1000000; "$host" --add tone.wav --preset "WAV 48 kHz 16-bit Mono" --output wav >out.txt 2>err.txt); code=$?
[ $code -eq 0 ] || { cat out.txt err.txt; fail "the WAV job under ulimit -v 1000000 exited $code"; }
grep -q "^qvthost: ended $home/work/wav/tone.wav: Done" out.txt || { cat out.txt; fail "the WAV item is not Done"; }
[ "$(sox --i -r wav/tone.wav) $(sox --i -c wav/tone.wav) $(sox --i -s wav/tone.wav)" = "48000 1 48000" ] ||
  fail "wav/tone.wav is not one second of 48 kHz mono"

# The system AVI preset at 1920 x 1080 and 30 fps (254016000000 ticks a second).
sed -e "s/Avi720x480=Uncompressed AVI 720 x 480 29.97 fps/Avi1080=Uncompressed AVI 1920 x 1080 30 fps/" \
    -e 's|<Value key="ParamValue" type="5">720</Value>|<Value key="ParamValue" type="5">1920</Value>|' \
    -e 's|<Value key="ParamValue" type="5">480</Value>|<Value key="ParamValue" type="5">1080</Value>|' \
    -e 's|<Value key="ParamValue" type="7">8475667200</Value>|<Value key="ParamValue" type="7">8467200000</Value>|' \
    "$tree/host/systempresets/presets/55636D70_41564956/01 Uncompressed AVI 720 x 480 29.97 fps.epr" >avi1080.epr
ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 1 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k hd.mp4 || fail "ffmpeg cannot make the clip"
(ulimit -v 3000000; "$host" --add hd.mp4 --preset avi1080.epr --output avi >out.txt 2>err.txt); code=$?
[ $code -eq 0 ] || { cat out.txt err.txt; fail "the 1080p job under ulimit -v 3000000 exited $code"; }
grep -q "^qvthost: ended $home/work/avi/hd.avi: Done" out.txt || { cat out.txt; fail "the 1080p item is not Done"; }
got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames -of csv=p=0 avi/hd.avi)
[ "$got" = "1920,1080,30" ] || fail "avi/hd.avi reads as $got (width, height, frames)"

# Too little memory for the clip: wherever the item fails, it says so.
failed=0
for limit in 260000 300000 350000 400000 450000; do
  rm -rf small
  (ulimit -v $limit; "$host" --add hd.mp4 --preset avi1080.epr --output small >out.txt 2>err.txt)
  line=$(grep "^qvthost: failed: $home/work/small/hd.avi: " err.txt) || continue
  failed=$((failed + 1))
  echo "$line" | grep -qF "Out of memory: $home/work/small/hd.avi could not be encoded" ||
    fail "under ulimit -v $limit the item failed without saying memory ran out: $line"
  echo "$line" | grep -qF "(ulimit -v) is $limit kB" || fail "under ulimit -v $limit the limit is not named: $line"
done
[ $failed -gt 0 ] || echo "note: no limit tried made the item itself fail"
rm -rf "$home"
echo "limits: passed"
