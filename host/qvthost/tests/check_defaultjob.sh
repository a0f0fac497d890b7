#!/bin/bash
# The host's default job end to end: runs qvthost headless in a home of its
# own, then reads the sources, the queue file, the outputs, their XMP and the
# logs back with outside tools, and runs the saved queue in a new process.
# Usage: check_defaultjob.sh QVTHOST HOME SCHEMA
set -u
host=$1 home=$2 schema=$3
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is missing: install the Debian package $2"; }
need sox sox; need ffprobe ffmpeg; need identify imagemagick; need compare imagemagick
need exiftool libimage-exiftool-perl; need xmllint libxml2-utils; need iconv libc-bin

rm -rf "$home"; mkdir -p "$home"
export QVT_HOME=$home QVT_HEADLESS=1
unset QVT_PLUGINS_DIR
report=$("$host" --headless 2>&1); code=$?
echo "$report"
[ $code -eq 0 ] || fail "qvthost exited $code"
job="$home/Documents/QVT Jobs/Job 1"
[ -d "$job" ] || fail "no job folder"

# Sources.
info=$(sox --i "$job/tone.wav")
grep -q "Sample Rate *: 44100" <<<"$info" && grep -q "Channels *: 1" <<<"$info" &&
  grep -q "Precision *: 16-bit" <<<"$info" || fail "tone.wav: $info"
[ "$(sox --i -D "$job/tone.wav")" = "2.000000" ] || fail "tone.wav is not 2 s"
[ "$(identify -format '%m %wx%h' "$job/bars.tif")" = "TIFF 720x480" ] || fail "bars.tif"

# The queue file, and the restored queue reported before the run.
xmllint --noout --relaxng "$schema" "$job/queue.xml" 2>&1 || fail "queue.xml does not pass the schema"
grep -q "qvthost: group 0: .*/tone.wav" <<<"$report" && grep -q "qvthost: group 1: .*/bars.tif" <<<"$report" ||
  fail "the restored queue was not reported"

# The WAV output against the summary table.
# The outputs by their ended lines, their rows of the summary by the
# source names that end them.
wav=$(sed -n 's/^qvthost: ended \(.*\.wav\): Done after .*/\1/p' <<<"$report")
[ -f "$wav" ] || fail "no WAV output ended Done: $wav"
wavline=$(grep "^[^ ]*/tone\.wav  " <<<"$report") || fail "no summary row for the WAV"
grep -q "  Done  " <<<"$wavline" || fail "WAV item not Done: $wavline"
streams=$(ffprobe -v error -show_streams "$wav")
rate=$(sed -n 's/^sample_rate=//p' <<<"$streams"); channels=$(sed -n 's/^channels=//p' <<<"$streams")
grep -q "^codec_name=pcm_s16le" <<<"$streams" || fail "WAV codec: $streams"
grep -q "$rate Hz" <<<"$wavline" || fail "summary rate differs from $rate"
if [ "$channels" = 2 ]; then grep -q "Stereo" <<<"$wavline" || fail "summary channels"; fi
duration=$(sox --i -D "$wav")
awk -v d="$duration" 'BEGIN { exit !(d >= 1.99 && d <= 2.01) }' || fail "WAV duration $duration"
stat=$(sox "$wav" -n remix 1 stat 2>&1)
freq=$(awk '/Rough +frequency/ {print $3}' <<<"$stat"); rms=$(awk '/RMS +amplitude/ {print $3}' <<<"$stat")
# A -6 dBFS sine at full level in each channel: RMS 10^(-6/20) / sqrt(2).
awk -v f="$freq" -v r="$rms" 'BEGIN { want = 10^(-6/20) / sqrt(2); db = 20 * log(r / want) / log(10);
  exit !(f >= 990 && f <= 1010 && db > -0.5 && db < 0.5) }' || fail "WAV tone: frequency $freq, RMS $rms"

# The JPEG output.
jpg=$(sed -n 's/^qvthost: ended \(.*\.jpg\): Done after .*/\1/p' <<<"$report")
[ -f "$jpg" ] || fail "no JPEG output ended Done: $jpg"
jpgline=$(grep "^[^ ]*/bars\.tif  " <<<"$report") || fail "no summary row for the JPEG"
grep -q "  Done  " <<<"$jpgline" || fail "JPEG item not Done: $jpgline"
[ "$(identify -format '%m %wx%h' "$jpg")" = "JPEG 720x480" ] || fail "JPEG size"
psnr=$(compare -metric PSNR "$job/bars.tif" "$jpg" null: 2>&1)
awk -v p="$psnr" 'BEGIN { exit !(p + 0 >= 30) }' || fail "JPEG PSNR $psnr"

# XMP in both outputs.
for f in "$wav" "$jpg"; do
  xmp=$(exiftool -XMP:all -s "$f")
  for tag in InstanceID CreateDate Format; do grep -q "^$tag " <<<"$xmp" || fail "$f: no $tag"; done
done
exiftool -s -XMP:Format "$wav" | grep -q "Windows Waveform" || fail "WAV dc:format"
exiftool -s -XMP:Format "$jpg" | grep -q "JPEG" || fail "JPEG dc:format"
exiftool -s -XMP:AudioSampleRate "$wav" | grep -q "$rate" || fail "WAV xmpDM:audioSampleRate"
exiftool -s -XMP:VideoFrameSizeW "$jpg" | grep -q "720" || fail "JPEG xmpDM:videoFrameSize"

# The logs.
log=$(iconv -f UTF-16LE -t UTF-8 "$home/Preferences/QVTEncodingLog.txt")
[ "$(grep -c 'File Successfully Encoded' <<<"$log")" -eq 2 ] || fail "encoding log: $log"
for line in "Source File: " "Output File: " "Preset Used: " "Video: " "Audio: " "Bitrate: " "Encoding Time: "; do
  [ "$(grep -c -- " - $line" <<<"$log")" -ge 2 ] || fail "encoding log lacks $line"
done
grep -q "deinterlaced" <<<"$log" && fail "encoding log says a source was deinterlaced: $log"
# The TIFF importer's details of the file: one line, a note and no warning.
grep -qF " - Note: $job/bars.tif: Compression = Uncompressed; Byte Ordering = Intel" <<<"$log" ||
  fail "encoding log lacks the TIFF details on one line: $log"
grep -q " - Warning" <<<"$log" && fail "encoding log warns of a whole file: $log"
errors=$(iconv -f UTF-16LE -t UTF-8 "$home/Preferences/QVTEncodingErrorLog.txt")
grep -q "tone\|bars" <<<"$errors" && fail "error log: $errors"

# The saved queue in a new process encodes nothing and leaves the outputs.
before=$(md5sum "$wav" "$jpg")
again=$("$host" --headless --queue "$job/queue.xml" 2>&1) || fail "--queue run: $again"
[ "$(md5sum "$wav" "$jpg")" = "$before" ] || fail "the outputs changed"
grep -q "qvthost: started .*QVT Jobs" <<<"$again" && fail "the second run encoded: $again"
xmllint --noout --relaxng "$schema" "$job/queue.xml" 2>&1 || fail "queue.xml after the run"
echo "default job checked"
