#!/bin/bash
# A WAV cut short ends where the file does (no silence is made up for the
# missing tail), and the encoding log warns, naming the file and how much is
# missing; a whole WAV gives no warning, nor does a streamed one (data size
# 0xFFFFFFFF or 0), which is read to the end of the file. MPEG program
# streams and MP4 files cut short warn the same way. Through the host with
# the plug-ins loaded from disk.
# Usage: check_truncated.sh QVTHOST HOME
set -u
host=$1 home=$2
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need iconv libc-bin; need python3 python3

rm -rf "$home"; mkdir -p "$home/work"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
work=$home/work
sox -n -r 48000 -c 2 -b 16 "$work/whole.wav" synth 2 sine 440 || fail "sox cannot make the tone"
# 0.5 s of 48 kHz 16-bit stereo is 96,000 bytes.
size=$(stat -c %s "$work/whole.wav")
head -c $((size - 96000)) "$work/whole.wav" > "$work/cut short.wav"
# Streamed: the RIFF and data sizes as a writer to a pipe leaves them.
streamed() { # file riff-size data-size
  python3 - "$@" <<'PY'
import struct, sys
path, riff, data = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
b = bytearray(open(path, "rb").read())
at = b.find(b"data")
b[4:8] = struct.pack("<I", riff)
b[at + 4:at + 8] = struct.pack("<I", data)
open(path, "wb").write(b)
PY
}
cp "$work/whole.wav" "$work/streamed.wav"; streamed "$work/streamed.wav" 0xFFFFFFFF 0xFFFFFFFF
cp "$work/whole.wav" "$work/streamed zero.wav"; streamed "$work/streamed zero.wav" 0 0

encode() { # source output
  cat > "$work/run.js" <<JS
var tc = app.getTranscodeCore();
var enc = tc.createEncoderForFormat("Windows Waveform");
enc.onEncodeFinished = function (ok) { print("finished " + ok); };
print("queued " + enc.encode("$1", "$2"));
tc.runBatch();
JS
  "$host" --headless --script "$work/run.js" 2>&1
}
log() { iconv -f UTF-16LE -t UTF-8 "$home/Preferences/QVTEncodingLog.txt" 2>/dev/null; }

# name | source | seconds out | warning wanted
rows=("cut|$work/cut short.wav|1.5|yes" "whole|$work/whole.wav|2|no" "streamed|$work/streamed.wav|2|no"
      "streamed-zero|$work/streamed zero.wav|2|no")
for row in "${rows[@]}"; do
  IFS='|' read -r name source seconds warned <<<"$row"
  rm -f "$home/Preferences/QVTEncodingLog.txt"
  report=$(encode "$source" "$work/out-$name.wav")
  grep -qx "finished true" <<<"$report" || fail "$name: not encoded: $report"
  duration=$(sox --i -D "$work/out-$name.wav")
  awk -v d="$duration" -v s="$seconds" 'BEGIN { exit !(d >= s - 0.01 && d <= s + 0.01) }' ||
    fail "$name: output lasts $duration s, not $seconds s"
  # The audio is the source's to its last sample: the tail is not silence.
  peak=$(sox "$work/out-$name.wav" -n trim $(awk -v s="$seconds" 'BEGIN { print s - 0.1 }') stat 2>&1 |
    awk '/Maximum amplitude/ {print $3}')
  awk -v p="$peak" 'BEGIN { exit !(p > 0.5) }' || fail "$name: the last 0.1 s are not the tone ($peak)"
  text=$(log)
  warning=$(grep -- " - Note: " <<<"$text")
  if [ "$warned" = yes ]; then
    grep -qF -- " - Note: $source: " <<<"$warning" || fail "$name: no warning naming the file: $text"
    grep -q "0\.500 seconds" <<<"$warning" || fail "$name: the warning does not give the missing length: $warning"
  else
    [ -z "$warning" ] || fail "$name: a whole file warned: $warning"
  fi
  echo "ok: $name"
done

# MPEG: a program stream cut inside a packet, and an MP4 whose sample tables
# (written first) count a second the file no longer holds. Each still
# exports; the log names the file and the missing time.
need ffmpeg ffmpeg
lavfi=(ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25:d=2 -f lavfi -i sine=f=440:r=48000:d=2)
"${lavfi[@]}" -c:v mpeg2video -c:a mp2 -f vob "$work/whole.mpg" || fail "ffmpeg cannot make the program stream"
"${lavfi[@]}" -c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart "$work/whole.mp4" ||
  fail "ffmpeg cannot make the MP4"
# Not on a 2,048-byte pack boundary.
size=$(stat -c %s "$work/whole.mpg")
head -c $((size / 2048 / 2 * 2048 + 1000)) "$work/whole.mpg" > "$work/cut short.mpg"
# About half the data: the moov box comes first, the media data after it.
size=$(stat -c %s "$work/whole.mp4")
head -c $((size / 2)) "$work/whole.mp4" > "$work/cut short.mp4"
# name | source | warning wanted | missing seconds at least | at most
rows=("mpg-cut|$work/cut short.mpg|yes|0.0001|1" "mpg-whole|$work/whole.mpg|no||"
      "mp4-cut|$work/cut short.mp4|yes|0.4|1.6" "mp4-whole|$work/whole.mp4|no||")
for row in "${rows[@]}"; do
  IFS='|' read -r name source warned least most <<<"$row"
  rm -f "$home/Preferences/QVTEncodingLog.txt"
  report=$(encode "$source" "$work/out-$name.wav")
  grep -qx "finished true" <<<"$report" || fail "$name: not encoded: $report"
  text=$(log)
  warning=$(grep -- " - Note: " <<<"$text")
  if [ "$warned" = yes ]; then
    grep -qF -- " - Note: $source: " <<<"$warning" || fail "$name: no warning naming the file: $text"
    missing=$(sed -n 's/.*The file ends \([0-9.]*\) seconds before.*/\1/p' <<<"$warning")
    awk -v m="$missing" -v a="$least" -v b="$most" 'BEGIN { exit !(m != "" && m >= a && m <= b) }' ||
      fail "$name: the warning does not give the missing time ($missing s): $warning"
  else
    [ -z "$warning" ] || fail "$name: a whole file warned: $warning"
  fi
  echo "ok: $name"
done
echo "PASS"
